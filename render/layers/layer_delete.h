// Script command 3 and the layer destructor: a layer, or a group with
// everything under it, leaves the layer tree; its image goes with the last
// node that shows it.
#pragma once

#include <cstdint>

struct ObjectNode;

// Command 3: parameter 0 the name, 1 a suffix (name + "." + decimal). A
// trailing '/' deletes a group and its subtree, a name without one only a
// leaf layer; a missing layer is no error. 0, or -1 when the arguments or
// the name are refused (reported).
int32_t RunLayerDeleteCommand();

// The node's descendants (each group's children before the group, siblings
// from the lowest priority up), then the node.
void DeleteLayerTree(ObjectNode* node);
// Every descendant of the node, leaving the node.
void DeleteLayerChildren(ObjectNode* node);

// Detaches the node and frees it; the last node of a shared image frees the
// image with its textures, pixels, paths, image set, GIF frames and E-mote
// player. Nothing is left naming either: window records showing the node,
// the capture layer, the drag layer and the Theora movie's layer are
// cleared. A root (a node without a parent) is never destroyed.
void DestroyLayer(ObjectNode* node);
