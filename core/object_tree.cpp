/*
 * Builds, searches and frees the four object trees, keeping a node's children in step in two
 * structures, the priority list and the sorted key index. ResolveObjectPath turns a name into the
 * normalised path that FindObjectByPath and CreateNamedNode walk folder by folder from a root.
 * Creation reserves index room before it links anything and then enters the node in both
 * structures; DetachNode takes it out of both. CreateSystemObjects reads the size in window record
 * 0, so that must be set beforehand, and ReleaseSystemObjects frees each tree bottom up with the
 * payload release that fits it.
 */
#include "core/object_tree.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors/error_report.h"
#include "core/hash.h"
#include "core/errors/message_box.h"
#include "core/sjis.h"
#include "image/layer_image.h"
#include "render/dirty_rect.h"
#include "render/menu_item_definition.h"
#include "render/window_records.h"
#include "script/script_task.h"
#include "sound/sound_stream.h"

// The roots are null before CreateSystemObjects and after ReleaseSystemObjects; lookups and
// creation accept a null root and give no node.
ObjectNode* GraphicsRoot = nullptr;
ObjectNode* TaskRoot = nullptr;
ObjectNode* SoundRoot = nullptr;
ObjectNode* MenuRoot = nullptr;
// ReleaseSystemObjects leaves the folder texts as they are; the next CreateSystemObjects
// overwrites each one once its root has been made.
char GraphicsFolder[kObjectFolderBytes];
char TaskFolder[kObjectFolderBytes];
char SoundFolder[kObjectFolderBytes];
char MenuFolder[kObjectFolderBytes];

namespace {

// Clears the top bit of a hash, which kGroupKeyBit then uses to tell folders from leaves of the
// same name.
constexpr uint32_t kNameHashMask = 0x7FFFFFFFu;
constexpr size_t kBucketEntries = 257;
// Zero cannot mean "none", because a path may have its separator at position 0.
constexpr size_t kNoSeparator = static_cast<size_t>(-1);
constexpr int32_t kMaxPictureWidth = 8192;

// "ＣＧサイズが大きすぎます。X=%d, Y=%d"
constexpr char kPictureTooWideText[] =
    "\x82\x62\x82\x66\x83\x54\x83\x43\x83\x59\x82\xaa\x91\xe5\x82\xab\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81\x42"
    "X=%d, Y=%d";

// Position of the first single-byte '/' at or after from; the second byte of
// a Shift-JIS pair is never a separator.
size_t FindSeparator(const char* path, size_t from) {
    for (size_t i = from; path[i] != '\0'; i += SjisCharLength(path + i))
        if (path[i] == '/') return i;
    return kNoSeparator;
}

// Start of the text after the last single-byte '/'.
size_t LastComponentStart(const char* path) {
    // "W0/a/b" gives 5, a path without '/' gives 0, and a path ending in '/' gives the position of
    // its terminator, an empty name.
    size_t start = 0;
    for (size_t i = 0; path[i] != '\0'; i += SjisCharLength(path + i))
        if (path[i] == '/') start = i + 1;
    return start;
}

// The names that leave the quick road of ResolveObjectPath.
bool HasPathCharacter(const char* name) {
    for (const char* p = name; *p != '\0';) {
        size_t n = SjisCharLength(p);
        if (n == 1 && (*p == '.' || *p == ':' || *p == '/')) return true;
        p += n;
    }
    return false;
}

// Equal keys do not prove equal names, since two names can share a hash, so each key match is
// confirmed here byte for byte. The test for length 0 keeps memcmp away from the null Name of a
// root.
bool NameEquals(const ObjectNode* node, const char* name, size_t length) {
    if (node->NameLength != length) return false;
    return length == 0 || std::memcmp(node->Name, name, length) == 0;
}

// Both length checks of ResolveObjectPath end here, so the quick road and the long one refuse
// alike, with out emptied and -1 returned.
int32_t RefusePathTooLong(char* out, size_t outCap, const char* name, uint8_t spacesAllowed) {
    if (outCap > 0) out[0] = '\0';
    if (spacesAllowed == 0) ReportScriptError(kErrorObjectPathTooLong, 1, name);
    return -1;
}

// Makes the parent's index, or doubles a full one. False when memory runs
// out; the index is then as it was.
bool EnsureIndexRoom(ObjectNode* parent) {
    // A node without children has no index at all. The four arrays are made together or not at
    // all, so a non-null IndexKeys implies the other three. Zeroed bucket arrays already describe
    // an empty index.
    if (parent->IndexKeys == nullptr) {
        auto* keys = static_cast<uint32_t*>(std::calloc(kChildIndexInitialCapacity, sizeof(uint32_t)));
        auto* nodes = static_cast<ObjectNode**>(std::calloc(kChildIndexInitialCapacity, sizeof(ObjectNode*)));
        auto* starts = static_cast<uint32_t*>(std::calloc(kBucketEntries, sizeof(uint32_t)));
        auto* counts = static_cast<uint32_t*>(std::calloc(kBucketEntries, sizeof(uint32_t)));
        if (keys == nullptr || nodes == nullptr || starts == nullptr || counts == nullptr) {
            std::free(keys);
            std::free(nodes);
            std::free(starts);
            std::free(counts);
            return false;
        }
        parent->IndexKeys = keys;
        parent->IndexNodes = nodes;
        parent->BucketStarts = starts;
        parent->BucketCounts = counts;
        parent->IndexCount = 0;
        parent->IndexCapacity = kChildIndexInitialCapacity;
        return true;
    }
    if (parent->IndexCount < parent->IndexCapacity) return true;
    // Doubling a larger capacity would overflow the signed 32-bit IndexCapacity.
    if (parent->IndexCapacity > INT32_MAX / 2) return false;
    const size_t old = static_cast<size_t>(parent->IndexCapacity);
    const size_t grown = old * 2;
    auto* keys = static_cast<uint32_t*>(std::realloc(parent->IndexKeys, grown * sizeof(uint32_t)));
    if (keys == nullptr) return false;
    // The new pointer is stored at once because realloc has already given up the old block. If the
    // second realloc then fails, the keys array is merely longer than IndexCapacity says, and a
    // later call can try again.
    parent->IndexKeys = keys;
    auto* nodes = static_cast<ObjectNode**>(std::realloc(parent->IndexNodes, grown * sizeof(ObjectNode*)));
    if (nodes == nullptr) return false;
    parent->IndexNodes = nodes;
    // Entries beyond IndexCount are kept zero, as calloc left them at first and as
    // RemoveFromChildIndex leaves the slot it vacates.
    std::memset(keys + old, 0, (grown - old) * sizeof(uint32_t));
    std::memset(nodes + old, 0, (grown - old) * sizeof(ObjectNode*));
    parent->IndexCapacity = static_cast<int32_t>(grown);
    return true;
}

// First index position in the key's bucket whose key is not below key.
uint32_t BucketLowerBound(const ObjectNode* parent, uint32_t key, uint32_t* bucketEnd) {
    // The group bit is the top bit of this byte, so leaves fall into buckets 0 to 127 and groups
    // into 128 to 255: key 0x80000012 belongs to bucket 128. An empty bucket has lo equal to hi,
    // and the result is then the place where its first key has to go.
    const uint32_t b = key >> 24;
    const uint32_t lo = parent->BucketStarts[b];
    const uint32_t hi = lo + parent->BucketCounts[b];
    *bucketEnd = hi;
    const uint32_t* keys = parent->IndexKeys;
    return static_cast<uint32_t>(std::lower_bound(keys + lo, keys + hi, key) - keys);
}

// The key comes without the group bit, so a folder of the same name cannot match. Equal keys lie
// side by side, and the loop tries them from the front until a name fits. InsertChildKey puts a
// new key in front, so of two leaves with one name the one indexed last is found, while searches
// through the list go by priority.
ObjectNode* FindIndexedLeaf(const ObjectNode* parent, uint32_t key, const char* name, size_t length) {
    if (parent->IndexCount < 1 || parent->IndexKeys == nullptr) return nullptr;
    uint32_t end = 0;
    for (uint32_t i = BucketLowerBound(parent, key, &end); i < end && parent->IndexKeys[i] == key; ++i)
        if (NameEquals(parent->IndexNodes[i], name, length)) return parent->IndexNodes[i];
    return nullptr;
}

// The zeroed record is a valid empty node: no name, no parent, no children and no index. Either
// allocation may fail alone, so both are tested together and whichever succeeded is freed.
ObjectNode* NewRoot(size_t payloadBytes) {
    auto* root = static_cast<ObjectNode*>(std::calloc(1, sizeof(ObjectNode)));
    void* payload = std::calloc(1, payloadBytes);
    if (root == nullptr || payload == nullptr) {
        std::free(root);
        std::free(payload);
        ReportErrorPlain(kErrorOutOfMemory, 1);
        return nullptr;
    }
    root->Payload = payload;
    return root;
}

void SetFolder(char* folder, const char* path) {
    // strncpy writes no terminator when the path fills all 255 bytes, hence the explicit one
    // below; a longer path is cut there.
    std::strncpy(folder, path, kObjectFolderBytes - 1);
    folder[kObjectFolderBytes - 1] = '\0';
}

// The picture of the main window's layer set: cleared to transparent black
// and marked dirty as a whole.
void PrepareWindowLayerSet(ObjectNode* node, int32_t width, int32_t height) {
    LayerImage* image = AttachNewImagePayload(node);
    if (image == nullptr) return;
    image->Width = width;
    image->Height = height;
    image->AllocatedWidth = width;
    image->AllocatedHeight = height;
    // A width of exactly 8192 still passes. A wider picture keeps its recorded size but gets no
    // pixel block.
    if (width > kMaxPictureWidth) {
        ShowMessageBox("", kPictureTooWideText, width, height);
        ReportErrorPlain(kErrorOutOfMemory, 1);
    } else {
        // A block carries one spare row and four spare bytes for the row
        // kernels that read one pixel beyond.
        const int64_t w = std::max<int64_t>(width, 0);
        // The 64-bit factors keep the products from overflowing 32 bits, and negative sizes count
        // as zero. For 800 by 600 the block takes 1920000 + 3200 + 4 = 1923204 bytes, of which the
        // first 1920000 are cleared below.
        const int64_t h = std::max<int64_t>(height, 0);
        const size_t bytes = static_cast<size_t>(w * 4 * h + w * 4 + 4);
        auto* pixels = static_cast<uint8_t*>(std::malloc(bytes));
        if (pixels == nullptr) {
            ReportError(kErrorFileOutOfMemory, 1, node->Name);
        } else {
            std::memset(pixels, 0, static_cast<size_t>(w * 4 * h));
            image->OwnPixels = pixels;
            image->CurrentPixels = pixels;
        }
    }
    // The rectangle's right and bottom edges are inclusive: 800 by 600 gives 0, 0, 799, 599.
    image->DirtyRectangle = DirtyRect{0, 0, static_cast<int64_t>(width) - 1, static_cast<int64_t>(height) - 1};
    image->DirtyValid = 1;
    image->FullUpdate = 1;
    // Comes last because the rectangle and its flags have to be in place before they are passed on
    // from the node.
    PropagateDirtyRect(node);
}

// These small release functions give the payload types one signature, so ReleaseTree can walk any
// of the trees without knowing what its nodes carry.
void ReleaseImage(void* payload) { ReleaseImagePayload(static_cast<LayerImage*>(payload)); }

void ReleaseMenuItem(void* payload) {
    // The text has to go first, as its pointer is stored in the record freed next.
    std::free(static_cast<MenuItemDefinition*>(payload)->Text);
    std::free(payload);
}

void ReleasePlainRecord(void* payload) { std::free(payload); }

// A task's deeper frames and text buffers go with it.
void ReleaseTaskRecord(void* payload) { FreeScriptTask(static_cast<ScriptTask*>(payload)); }

// Children first, so that every node is freed after everything below it.
void ReleaseTree(ObjectNode* node, void (*releasePayload)(void*)) {
    if (node == nullptr) return;
    for (ObjectNode* child = node->FirstChild; child != nullptr;) {
        // The sibling link is read before the recursion, which frees the child that holds it.
        ObjectNode* next = child->NextSibling;
        ReleaseTree(child, releasePayload);
        child = next;
    }
    if (node->Payload != nullptr) releasePayload(node->Payload);
    // Nothing is unlinked on the way, so the parent of the starting node would keep a stale
    // pointer. ReleaseSystemObjects therefore starts at the roots and nulls them afterwards.
    FreeObjectNode(node);
}

}  // namespace

uint32_t ObjectNameHash(const char* name, size_t length) { return MurmurHash2(name, length, 0) & kNameHashMask; }

// Any non-zero group counts as a folder. The hash stays below 0x80000000, so the addition sets the
// top bit and cannot carry.
uint32_t ObjectNodeKey(const char* name, size_t length, uint8_t group) {
    return (group != 0 ? kGroupKeyBit : 0u) + ObjectNameHash(name, length);
}

int32_t ResolveObjectPath(char* out, size_t outCap, const char* name, const char* current, uint8_t spacesAllowed) {
    // The first byte of out is cleared before name and current are read, so out must not share a
    // buffer with either of them.
    if (outCap > 0) out[0] = '\0';
    if (name == nullptr) name = "";
    if (current == nullptr) current = "";

    // Quick road for a plain name: nothing in it is looked at.
    if (!HasPathCharacter(name)) {
        const size_t currentLength = std::strlen(current);
        const size_t nameLength = std::strlen(name);
        // The total leaves out the terminator, hence the refusal at equality: "W0" and "face" make
        // 2 + 1 + 4 = 7 bytes and need an outCap of at least 8.
        const size_t total = currentLength == 0 ? nameLength : currentLength + 1 + nameLength;
        if (total >= outCap) return RefusePathTooLong(out, outCap, name, spacesAllowed);
        char* p = out;
        if (currentLength != 0) {
            std::memcpy(p, current, currentLength);
            p += currentLength;
            *p++ = '/';
        }
        std::memcpy(p, name, nameLength);
        p[nameLength] = '\0';
        return 0;
    }

    std::string work;
    // With current "W0", both ":/a" and ":a" become "a", while "/a" loses its slash but stays
    // relative and becomes "W0/a".
    if (name[0] == ':' && name[1] == '/') {
        work = name + 2;
    } else if (name[0] == ':') {
        work = name + 1;
    } else {
        work = current;
        if (!work.empty()) work += '/';
        work += (name[0] == '/') ? name + 1 : name;
    }
    if (work.empty()) return 0;

    // Segments are appended with their '/'; segmentStarts remembers where
    // each one began so that ".." can take the last one back.
    std::string result;
    result.reserve(work.size());
    std::vector<size_t> segmentStarts;
    bool endsWithSeparator = false;
    const char* w = work.c_str();
    size_t i = 0;
    while (w[i] != '\0') {
        // Components take their own separator along below, so this branch sees just a leading or
        // doubled '/'. It is kept, not collapsed: "a//b" stays as it is, and a following "../"
        // would remove it together with the component before it.
        if (w[i] == '/') {
            result += '/';
            endsWithSeparator = true;
            ++i;
            continue;
        }
        const size_t segment = i;
        bool blank = false;
        while (w[i] != '\0' && w[i] != '/') {
            const size_t n = SjisCharLength(w + i);
            if (n == 1 && w[i] == ' ') blank = true;
            i += n;
        }
        // The test covers the components that came from current as well, and those that a later
        // "../" would have dropped.
        if (blank && spacesAllowed == 0) {
            if (outCap > 0) out[0] = '\0';
            ReportScriptError(kErrorBlankInPath, 1, work);
            return -1;
        }
        const size_t length = i - segment;
        const bool followedBySeparator = w[i] == '/';
        // Dots have a meaning only when a '/' follows; a final ".." is kept as an ordinary name.
        // For "W0/a/../b" the recorded starts are 0 and 3, so the climb cuts the result back to
        // "W0/" and the outcome is "W0/b".
        if (followedBySeparator && length == 2 && w[segment] == '.' && w[segment + 1] == '.') {
            if (!segmentStarts.empty()) {
                result.resize(segmentStarts.back());
                segmentStarts.pop_back();
            } else {
                // Climbing above the root is no error; the path simply starts again from the root.
                result.clear();
            }
            // What remains after a climb ends in '/', so "W0/a/../" still names a group, "W0".
            endsWithSeparator = !result.empty();
            ++i;
        } else if (followedBySeparator && length == 1 && w[segment] == '.') {
            ++i;
        } else {
            // The start is noted before the text is appended, so that cutting back to it removes
            // the component along with its '/'.
            segmentStarts.push_back(result.size());
            result.append(w + segment, length);
            endsWithSeparator = false;
            if (followedBySeparator) {
                result += '/';
                endsWithSeparator = true;
                ++i;
            }
        }
    }

    int32_t group = 0;
    if (!result.empty() && endsWithSeparator) {
        result.pop_back();
        group = 1;
    }
    // This also catches an outCap of 0, for which even an empty result leaves no room for the
    // terminator.
    if (result.size() >= outCap) return RefusePathTooLong(out, outCap, name, spacesAllowed);
    std::memcpy(out, result.data(), result.size());
    out[result.size()] = '\0';
    return group;
}

ObjectNode* FindChildByName(const ObjectNode* parent, const char* name, size_t length) {
    if (parent == nullptr || name == nullptr) return nullptr;
    // With the group bit in the key a leaf cannot match, so a path never descends into a leaf. The
    // list is walked here, not the index, so of several folders with one name the first in
    // priority order wins.
    const uint32_t key = ObjectNameHash(name, length) + kGroupKeyBit;
    for (ObjectNode* child = parent->FirstChild; child != nullptr; child = child->NextSibling)
        if (child->Key == key && NameEquals(child, name, length)) return child;
    return nullptr;
}

ObjectNode* FindObjectByPath(const ObjectNode* root, const char* path, int32_t kind) {
    if (root == nullptr || path == nullptr) return nullptr;
    const ObjectNode* folder = root;
    size_t start = 0;
    // Every component before the last must be an existing folder. For "W0/face" the loop steps
    // from the root to the folder "W0", then "face" is looked up there according to kind. The path
    // has to be resolved already, since ':' and ".." mean nothing special here.
    for (size_t separator; (separator = FindSeparator(path, start)) != kNoSeparator; start = separator + 1) {
        folder = FindChildByName(folder, path + start, separator - start);
        if (folder == nullptr) return nullptr;
    }
    const char* name = path + start;
    const size_t length = std::strlen(name);
    const uint32_t hash = ObjectNameHash(name, length);
    switch (kind) {
        case kLookupLeaf:
            return FindIndexedLeaf(folder, hash, name, length);
        case kLookupGroup:
            for (ObjectNode* child = folder->FirstChild; child != nullptr; child = child->NextSibling)
                if (child->Key == hash + kGroupKeyBit && NameEquals(child, name, length)) return child;
            return nullptr;
        case kLookupEither:
            // Masking the child's key drops its group bit, so a folder and a leaf of the same name
            // both match and the list order decides.
            for (ObjectNode* child = folder->FirstChild; child != nullptr; child = child->NextSibling)
                if ((child->Key & kNameHashMask) == hash && NameEquals(child, name, length)) return child;
            return nullptr;
        default:
            return nullptr;
    }
}

ObjectNode* GetNthChild(const ObjectNode* node, int32_t n) {
    if (node == nullptr) return nullptr;
    ObjectNode* child = node->FirstChild;
    for (int32_t position = 1; position < n && child != nullptr; ++position) child = child->NextSibling;
    return child;
}

ObjectNode* ResolveParentNode(const char* path, ObjectNode* root) {
    if (path == nullptr || root == nullptr) return nullptr;
    ObjectNode* folder = root;
    size_t start = 0;
    for (size_t separator; (separator = FindSeparator(path, start)) != kNoSeparator; start = separator + 1) {
        ObjectNode* next = FindChildByName(folder, path + start, separator - start);
        if (next == nullptr) {
            // The error names the missing component alone, not the whole path, and it is reported
            // in contrast to the silent walk of FindObjectByPath.
            ReportScriptError(kErrorMissingFolder, 1, std::string(path + start, separator - start));
            return nullptr;
        }
        folder = next;
    }
    return folder;
}

ObjectNode* CreateNamedNode(ObjectNode* root, const char* path, uint8_t group, int64_t priority) {
    if (path == nullptr || root == nullptr) {
        ReportErrorPlain(kErrorNoObjectPath, 1);
        return nullptr;
    }
    ObjectNode* parent = ResolveParentNode(path, root);
    if (parent == nullptr) return nullptr;

    const char* name = path + LastComponentStart(path);
    const size_t length = std::strlen(name);
    auto* node = static_cast<ObjectNode*>(std::calloc(1, sizeof(ObjectNode)));
    auto* text = static_cast<char*>(std::malloc(length + 1));
    // EnsureIndexRoom stands last so that the parent's index is made or grown only once the node's
    // own memory is there. With the room reserved, InsertChildKey below cannot run out of memory,
    // which is why its result is not looked at. The length test keeps NameLength within 32 bits.
    if (node == nullptr || text == nullptr || length > UINT32_MAX - 1 || !EnsureIndexRoom(parent)) {
        std::free(node);
        std::free(text);
        ReportErrorPlain(kErrorOutOfMemory, 1);
        return nullptr;
    }
    std::memcpy(text, name, length + 1);
    node->Name = text;
    node->NameLength = static_cast<uint32_t>(length);
    node->Group = group != 0 ? 1 : 0;
    // The key must be final before the node enters the index, which sorts by it. Payload stays
    // null until the caller attaches one.
    node->Key = ObjectNodeKey(text, length, node->Group);
    node->Priority = priority;

    InsertChildKey(parent, node);
    InsertChildByPriority(parent, node, priority);
    return node;
}

int32_t InsertChildKey(ObjectNode* parent, ObjectNode* child) {
    if (parent == nullptr || child == nullptr) return -1;
    if (!EnsureIndexRoom(parent)) return -1;
    const uint32_t key = child->Key;
    // Say the keys so far have the top bytes 1 and 3, and one with top byte 2 arrives.
    // BucketStarts[2] is 1, so the key goes to position 1 and the key of bucket 3 moves to 2.
    // BucketStarts[3] then rises from 1 to 2 and the entries from 4 to 256 from 2 to 3, the new
    // count.
    const uint32_t b = key >> 24;
    uint32_t position = 0;
    if (parent->IndexCount > 0) {
        uint32_t end = 0;
        position = BucketLowerBound(parent, key, &end);
    }
    const uint32_t count = static_cast<uint32_t>(parent->IndexCount);
    // Both arrays are shifted by the same amount, because a key and its node are paired by
    // position alone. EnsureIndexRoom has guaranteed the one free slot at the end.
    std::memmove(parent->IndexKeys + position + 1, parent->IndexKeys + position,
                 (count - position) * sizeof(uint32_t));
    std::memmove(parent->IndexNodes + position + 1, parent->IndexNodes + position,
                 (count - position) * sizeof(ObjectNode*));
    parent->IndexKeys[position] = key;
    parent->IndexNodes[position] = child;
    for (size_t k = b + 1; k < kBucketEntries; ++k) parent->BucketStarts[k] += 1;
    parent->BucketCounts[b] += 1;
    parent->IndexCount += 1;
    return 0;
}

void RemoveFromChildIndex(ObjectNode* parent, ObjectNode* child) {
    if (parent == nullptr || child == nullptr || parent->IndexKeys == nullptr || parent->IndexCount < 1) return;
    // The bucket is found through the node's present key, so Key must not change while the node is
    // indexed; a node to be renamed has to leave the index first.
    const uint32_t key = child->Key;
    const uint32_t b = key >> 24;
    uint32_t end = 0;
    // Several children may share a key, so the run of equal keys is searched for this very node.
    // If it is not there, the index stays untouched.
    uint32_t position = BucketLowerBound(parent, key, &end);
    while (position < end && parent->IndexKeys[position] == key && parent->IndexNodes[position] != child)
        ++position;
    if (position >= end || parent->IndexKeys[position] != key) return;

    const uint32_t last = static_cast<uint32_t>(parent->IndexCount) - 1;
    std::memmove(parent->IndexKeys + position, parent->IndexKeys + position + 1, (last - position) * sizeof(uint32_t));
    std::memmove(parent->IndexNodes + position, parent->IndexNodes + position + 1,
                 (last - position) * sizeof(ObjectNode*));
    parent->IndexKeys[last] = 0;
    parent->IndexNodes[last] = nullptr;
    // Mirrors the insertion: each bucket behind this one now begins one position earlier, and the
    // last entry again equals the count.
    for (size_t k = b + 1; k < kBucketEntries; ++k) parent->BucketStarts[k] -= 1;
    parent->BucketCounts[b] -= 1;
    parent->IndexCount -= 1;
}

void InsertChildByPriority(ObjectNode* parent, ObjectNode* child, int64_t priority) {
    if (parent == nullptr || child == nullptr) return;
    child->Parent = parent;
    child->Priority = priority;
    ObjectNode* before = nullptr;  // the first sibling with a greater priority
    if (parent->FirstChild != nullptr && parent->LastChild->Priority > priority) {
        // Most children arrive in ascending order and take the quick append.
        before = parent->FirstChild;
        while (before->Priority <= priority) before = before->NextSibling;
    }
    if (parent->FirstChild == nullptr) {
        child->PrevSibling = nullptr;
        child->NextSibling = nullptr;
        parent->FirstChild = child;
        parent->LastChild = child;
    } else if (before == nullptr) {
        child->PrevSibling = parent->LastChild;
        child->NextSibling = nullptr;
        parent->LastChild->NextSibling = child;
        parent->LastChild = child;
    } else {
        child->PrevSibling = before->PrevSibling;
        child->NextSibling = before;
        if (before->PrevSibling != nullptr) {
            before->PrevSibling->NextSibling = child;
        } else {
            parent->FirstChild = child;
        }
        before->PrevSibling = child;
    }
    parent->ChildCount += 1;
}

void UnlinkChildNode(ObjectNode* parent, ObjectNode* child) {
    if (parent == nullptr || child == nullptr || parent->ChildCount == 0) return;
    // With a single child, that child is taken to be the one given, and its links are not
    // consulted.
    if (parent->ChildCount == 1) {
        parent->FirstChild = nullptr;
        parent->LastChild = nullptr;
    } else {
        if (parent->FirstChild == child) parent->FirstChild = child->NextSibling;
        if (parent->LastChild == child) parent->LastChild = child->PrevSibling;
        if (child->PrevSibling != nullptr) child->PrevSibling->NextSibling = child->NextSibling;
        if (child->NextSibling != nullptr) child->NextSibling->PrevSibling = child->PrevSibling;
    }
    parent->ChildCount -= 1;
}

ObjectNode* DetachNode(ObjectNode* node) {
    if (node == nullptr || node->Parent == nullptr) return nullptr;
    // The parent is kept in a local variable because node->Parent is cleared before the return.
    ObjectNode* parent = node->Parent;
    RemoveFromChildIndex(parent, node);
    UnlinkChildNode(parent, node);
    // A detached node belongs to no list: a second detach must not unlink
    // its former neighbours again.
    node->Parent = nullptr;
    node->PrevSibling = nullptr;
    node->NextSibling = nullptr;
    return parent;
}

void FreeObjectNode(ObjectNode* node) {
    if (node == nullptr) return;
    // A root has no name and a childless node no index arrays; free accepts those null pointers.
    std::free(node->Name);
    std::free(node->IndexKeys);
    std::free(node->IndexNodes);
    std::free(node->BucketStarts);
    std::free(node->BucketCounts);
    std::free(node);
}

int32_t SetSharedPayload(ObjectNode* node, LayerImage* payload) {
    // A null payload is ignored, so the node then keeps the payload it had.
    if (node == nullptr || payload == nullptr) return 0;
    node->Payload = payload;
    payload->ReferenceCount += 1;
    return 0;
}

LayerImage* ShareNodePayload(ObjectNode* node, LayerImage* payload) {
    if (node == nullptr) return nullptr;
    SetSharedPayload(node, payload);
    return payload;
}

LayerImage* AttachNewImagePayload(ObjectNode* node) {
    if (node == nullptr) return nullptr;
    if (CreateImagePayload(node) != 0) return nullptr;
    return static_cast<LayerImage*>(node->Payload);
}

int32_t CreateSystemObjects() {
    ReleaseSystemObjects();
    // The window's logical size becomes the size of both the root's screen record and the layer
    // set "W0".
    const int32_t width = WindowRecords[0].LogicalWidth;
    const int32_t height = WindowRecords[0].LogicalHeight;

    GraphicsRoot = NewRoot(sizeof(LayerImage));
    if (GraphicsRoot != nullptr) {
        auto* screen = static_cast<LayerImage*>(GraphicsRoot->Payload);
        screen->Width = width;
        screen->Height = height;
        screen->AllocatedWidth = width;
        screen->AllocatedHeight = height;
        SetFolder(GraphicsFolder, "W0");
        if (ObjectNode* layerSet = CreateNamedNode(GraphicsRoot, "W0", 1, 1)) {
            PrepareWindowLayerSet(layerSet, width, height);
        }
        // The lookup asks for a group, since "W0" was created as one and its key carries the group
        // bit; if creation failed, the window gets null.
        WindowRecords[0].ShownLayerSet = FindObjectByPath(GraphicsRoot, "W0", kLookupGroup);
    }

    TaskRoot = NewRoot(sizeof(ScriptTask));
    if (TaskRoot != nullptr) {
        SetFolder(TaskFolder, "");
        if (ObjectNode* folder = CreateNamedNode(TaskRoot, "", 1, 100)) AttachScriptPayload(folder);
        // "SYSTEM" has the same priority as the folder created just before it and is therefore
        // listed behind it.
        if (ObjectNode* system = CreateNamedNode(TaskRoot, "SYSTEM", 0, 100)) {
            if (ScriptTask* task = AttachScriptPayload(system)) task->SystemTask = 1;
        }
    }

    SoundRoot = NewRoot(sizeof(SoundStream));
    if (SoundRoot != nullptr) {
        SetFolder(SoundFolder, "S0");
        if (ObjectNode* folder = CreateNamedNode(SoundRoot, "S0", 1, 1)) AttachSoundPayload(folder);
    }

    MenuRoot = NewRoot(sizeof(MenuItemDefinition));
    if (MenuRoot != nullptr) {
        SetFolder(MenuFolder, "M0");
        if (ObjectNode* menu = CreateNamedNode(MenuRoot, "M0", 1, 0)) AttachStringPayload(menu, "M0");
    }

    // A failed root does not stop the others from being made. The result depends on the roots
    // alone; a missing first child does not change it.
    const bool complete = GraphicsRoot != nullptr && TaskRoot != nullptr && SoundRoot != nullptr && MenuRoot != nullptr;
    return complete ? 0 : -1;
}

void ReleaseSystemObjects() {
    ReleaseTree(GraphicsRoot, ReleaseImage);
    ReleaseTree(TaskRoot, ReleaseTaskRecord);
    ReleaseTree(SoundRoot, ReleasePlainRecord);
    ReleaseTree(MenuRoot, ReleaseMenuItem);
    GraphicsRoot = TaskRoot = SoundRoot = MenuRoot = nullptr;
    // The windows point at nodes that have just been freed, so these pointers must be cleared too.
    for (WindowRecord& record : WindowRecords) record.ShownLayerSet = nullptr;
}
