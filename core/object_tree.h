// Named object trees: layers, script tasks, sound objects and menu
// definitions each live under their own root, named by '/'-separated paths.
// A node keeps its children twice: a list in ascending priority (the order
// of drawing and, reversed, of running) and an index of name keys sorted
// into 256 buckets by the key's top byte, for lookups by name.
//
// Every buffer of a node (the record, its name, its index arrays) comes from
// the C heap; FreeObjectNode releases them. Payloads belong to the tree's
// owner and are never freed here.
#pragma once

#include <cstddef>
#include <cstdint>

struct LayerImage;

struct ObjectNode {
    ObjectNode* FirstChild;    // lowest priority
    ObjectNode* LastChild;     // highest priority
    ObjectNode* PrevSibling;
    ObjectNode* NextSibling;
    ObjectNode* Parent;
    char* Name;                // the last path component, NUL-terminated; none for a root
    uint32_t NameLength;
    uint32_t Key;              // (group << 31) + (MurmurHash2(name) & 0x7FFFFFFF)
    // The child index, made when the first child arrives: keys ascending
    // (unsigned) with their nodes alongside, and per top byte b of a key the
    // first position (BucketStarts[b]) and the number (BucketCounts[b]) of the
    // keys with that byte; BucketStarts[256] is the index count. The index
    // starts with room for 4096 children and doubles when full, which is why
    // the bucket counters are 32 bits wide.
    uint32_t* IndexKeys;
    ObjectNode** IndexNodes;
    uint32_t* BucketStarts;    // 257 entries
    uint32_t* BucketCounts;    // 257 entries, 0..255 used
    int32_t IndexCount;
    int32_t IndexCapacity;
    uint32_t ChildCount;
    int64_t Priority;
    uint8_t Group;             // 1: a folder of other nodes, 0: a leaf
    void* Payload;             // the owner's record (LayerImage, ScriptTask, SoundStream, MenuItemDefinition)
};

inline constexpr size_t kObjectFolderBytes = 256;
inline constexpr int32_t kChildIndexInitialCapacity = 4096;
inline constexpr uint32_t kGroupKeyBit = 0x80000000u;

// Errors of the trees.
inline constexpr uint32_t kErrorMissingFolder = 100230;      // a folder on the way does not exist
inline constexpr uint32_t kErrorBlankInPath = 100242;        // a blank in an object name
inline constexpr uint32_t kErrorObjectPathTooLong = 100244;  // the resolved path does not fit its buffer
inline constexpr uint32_t kErrorNoObjectPath = 900020;       // creation without a path

// Lookup kinds of FindObjectByPath.
enum ObjectLookupKind : int32_t {
    kLookupLeaf = 0,    // through the child index
    kLookupGroup = 1,   // through the child list
    kLookupEither = 2,  // through the child list, first match in priority order
};

extern ObjectNode* GraphicsRoot;
extern ObjectNode* TaskRoot;
extern ObjectNode* SoundRoot;
extern ObjectNode* MenuRoot;
// Current folders: relative names of each tree are resolved against them.
extern char GraphicsFolder[kObjectFolderBytes];
extern char TaskFolder[kObjectFolderBytes];
extern char SoundFolder[kObjectFolderBytes];
extern char MenuFolder[kObjectFolderBytes];

// The 31-bit name hash without the group bit.
uint32_t ObjectNameHash(const char* name, size_t length);
uint32_t ObjectNodeKey(const char* name, size_t length, uint8_t group);

// Normalises name against the current path into out (at most outCap bytes
// with the terminator): ':' or ":/" starts at the root, "./" is dropped,
// "../" climbs one level, a trailing '/' names a group. Returns 1 for a
// group, 0 for a leaf or an empty result, -1 when refused. A blank in a
// component is refused (fatal 100242) unless spacesAllowed; a result that
// does not fit is refused too: for object names (spaces refused) with the
// fatal error kErrorObjectPathTooLong naming the name, for file names
// (spaces allowed) silently, since the resource locator answers "not found"
// for a path that cannot exist. out is always terminated when outCap > 0.
int32_t ResolveObjectPath(char* out, size_t outCap, const char* name, const char* current, uint8_t spacesAllowed);

// The node a resolved path names, or none; nothing is reported.
ObjectNode* FindObjectByPath(const ObjectNode* root, const char* path, int32_t kind);
// The group child of that name, or none.
ObjectNode* FindChildByName(const ObjectNode* parent, const char* name, size_t length);
// The child at 1-based position n in ascending priority; n below 2 gives the
// first child; none past the end.
ObjectNode* GetNthChild(const ObjectNode* node, int32_t n);
// The node that is to hold the path's last component: the root for a path
// without '/'. A missing folder reports 100230 (fatal) and gives none.
ObjectNode* ResolveParentNode(const char* path, ObjectNode* root);
// A new node named by the path's last component under its parent folder.
// Existing names are not refused: callers look a name up before creating it.
ObjectNode* CreateNamedNode(ObjectNode* root, const char* path, uint8_t group, int64_t priority);

// Index upkeep. InsertChildKey makes or grows the parent's index as needed
// and returns 0, or -1 (nothing changed, nothing reported) when memory runs
// out. A new key goes in front of equal keys already there.
int32_t InsertChildKey(ObjectNode* parent, ObjectNode* child);
void RemoveFromChildIndex(ObjectNode* parent, ObjectNode* child);
// List upkeep: a new child goes behind every sibling of equal priority.
// UnlinkChildNode leaves the child's own links as they were.
void InsertChildByPriority(ObjectNode* parent, ObjectNode* child, int64_t priority);
void UnlinkChildNode(ObjectNode* parent, ObjectNode* child);
// Takes the node out of its parent's index and list and returns the former
// parent. The node then has no parent and no siblings, so detaching it again
// (or detaching a root) changes nothing and gives none.
ObjectNode* DetachNode(ObjectNode* node);
// Frees the node's name, its index arrays and the record; not its payload,
// not its children. The node must be detached first.
void FreeObjectNode(ObjectNode* node);

// The node shows payload, whose reference count grows by one. Returns 0.
int32_t SetSharedPayload(ObjectNode* node, LayerImage* payload);
LayerImage* ShareNodePayload(ObjectNode* node, LayerImage* payload);
// Always a new image record for the node (an existing payload is not looked
// at); none when it could not be made.
LayerImage* AttachNewImagePayload(ObjectNode* node);

// The four roots with their first children, at start-up. Returns 0, or -1
// when a root could not be made (a fatal error has been reported). Trees of
// an earlier start in the same process (tests) are released first.
int32_t CreateSystemObjects();
// Frees the four trees, every node with its payload (a shared image when its
// last node goes), and forgets the roots.
void ReleaseSystemObjects();
