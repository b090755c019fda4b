/*
 * Exercises the object trees through their public calls: a path is resolved, nodes are created
 * under it, found again by name, moved by priority, detached and given payloads. ObjectTreeTest
 * works on one zeroed root that FreeTree releases, while SystemObjectsTest works on the global
 * roots that CreateSystemObjects builds. A parent keeps its children twice, in a linked list in
 * priority order and in an index sorted by key, and ChildNames and ExpectIndexConsistent check one
 * form each. Errors arrive in the globals HaltFlag and ErrorText, so ResetReports has to run
 * before a case that reads them.
 */
#include "core/object_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/hash.h"
#include "image/layer_image.h"
#include "render/layer_order.h"
#include "render/menu_item_definition.h"
#include "render/window_records.h"
#include "script/script_task.h"
#include "sound/sound_stream.h"
#include "tests/fakes/recording_message_box.h"

namespace {

// The project's error table gives each code of the trees a text that names
// it, so a test sees which error was reported and with what argument.
const ErrorTextEntry kTreeErrorTexts[] = {
    {kErrorMissingFolder, "missing folder [%s]"},
    {kErrorBlankInPath, "blank in [%s]"},
    {kErrorObjectPathTooLong, "too long [%s]"},
    {kErrorNoObjectPath, "no path"},
};

// Loops over cases call this again for each case, because one refusal would leave HaltFlag at 1
// and its text in ErrorText for the next.
void ResetReports() {
    ResetErrorReportState();
    ResetRecordedBoxes();
    SetProjectErrorTexts(kTreeErrorTexts, std::size(kTreeErrorTexts));
    HaltFlag = 0;
}

// The zeroed block is a valid empty root: null Name and Parent, no children, no index yet. The
// caller owns it and gives it to FreeTree.
ObjectNode* NewTestRoot() { return static_cast<ObjectNode*>(std::calloc(1, sizeof(ObjectNode))); }

// Frees a subtree; payloads are the test's own plain blocks.
void FreeTree(ObjectNode* node) {
    if (node == nullptr) return;
    for (ObjectNode* child = node->FirstChild; child != nullptr;) {
        // The sibling link is read before the child is freed, since it lives in the block that
        // goes away.
        ObjectNode* next = child->NextSibling;
        FreeTree(child);
        child = next;
    }
    // The node goes last, after its whole subtree, because the loop above reads its FirstChild.
    FreeObjectNode(node);
}

// A null node becomes "(none)", so a table can expect a miss in the same column as a name. A root
// must not be passed, as its Name is null.
std::string NameOf(const ObjectNode* node) { return node == nullptr ? "(none)" : std::string(node->Name); }

// Names of the children in list order, with a check of both link directions.
std::vector<std::string> ChildNames(const ObjectNode* parent) {
    std::vector<std::string> names;
    // Trails one step behind c. For an empty parent it stays null, so the checks after the loop
    // then ask for a null LastChild and a count of 0.
    const ObjectNode* previous = nullptr;
    for (const ObjectNode* c = parent->FirstChild; c != nullptr; c = c->NextSibling) {
        EXPECT_EQ(c->PrevSibling, previous);
        EXPECT_EQ(c->Parent, parent);
        names.push_back(c->Name);
        previous = c;
    }
    EXPECT_EQ(parent->LastChild, previous);
    EXPECT_EQ(parent->ChildCount, names.size());
    return names;
}

// The index holds exactly the listed children, sorted, with consistent buckets.
void ExpectIndexConsistent(const ObjectNode* parent) {
    // An ASSERT leaves this helper alone, and the calling test goes on. The arrays must outlive
    // the last child: DetachedLeafIsGoneAlsoUnderARoot calls this on an emptied root too.
    ASSERT_NE(parent->IndexKeys, nullptr);
    const uint32_t count = static_cast<uint32_t>(parent->IndexCount);
    EXPECT_EQ(count, parent->ChildCount);
    // BucketStarts has one slot more than there are buckets; the last one closes bucket 255 and
    // equals the number of keys.
    EXPECT_EQ(parent->BucketStarts[256], count);
    uint32_t expectedStart = 0;
    // A bucket is the top byte of the key. Key 0x33A82D2A belongs to bucket 0x33, and keys with
    // the group bit fall into buckets 128 to 255. Each start must be the sum of the counts before
    // it, also for empty buckets.
    for (uint32_t b = 0; b < 256; ++b) {
        ASSERT_EQ(parent->BucketStarts[b], expectedStart) << "bucket " << b;
        for (uint32_t i = expectedStart; i < expectedStart + parent->BucketCounts[b]; ++i) {
            ASSERT_EQ(parent->IndexKeys[i] >> 24, b);
            ASSERT_EQ(parent->IndexNodes[i]->Key, parent->IndexKeys[i]);
            ASSERT_EQ(parent->IndexNodes[i]->Parent, parent);
        }
        expectedStart += parent->BucketCounts[b];
    }
    EXPECT_EQ(expectedStart, count);
    EXPECT_TRUE(std::is_sorted(parent->IndexKeys, parent->IndexKeys + count));
    // Slots past the last key must be cleared, so a removal may not leave an old key or a pointer
    // to a detached node behind.
    for (uint32_t i = count; i < static_cast<uint32_t>(parent->IndexCapacity); ++i) {
        ASSERT_EQ(parent->IndexKeys[i], 0u);
        ASSERT_EQ(parent->IndexNodes[i], nullptr);
    }
}

// Gives each test a fresh root and clean reports. TearDown frees what still hangs under the root,
// so a test that detaches a node has to free it itself or put it back.
class ObjectTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetReports();
        root = NewTestRoot();
    }
    void TearDown() override {
        FreeTree(root);
        ClearProjectErrorTexts();
        HaltFlag = 0;
    }
    // Creates a leaf (group 0) or a folder (group 1) below root. The folders on the way must exist
    // already. A failure is recorded but the null is still returned, so callers that use the node
    // at once rely on success.
    ObjectNode* Make(const char* path, uint8_t group, int64_t priority) {
        ObjectNode* node = CreateNamedNode(root, path, group, priority);
        EXPECT_NE(node, nullptr) << path;
        return node;
    }
    ObjectNode* root = nullptr;
};

// ---------------------------------------------------------------- paths

struct PathCase {
    // The current folder, the name as a script gives it, whether blanks may stand in it, and the
    // expected path and result. The result is 1 when the name ended in a separator and something
    // is left in front of it, else 0; "./" with no current folder leaves nothing and gives 0.
    const char* current;
    const char* name;
    uint8_t spacesAllowed;
    const char* out;
    int32_t result;
};

// A leading ':' starts at the root and drops the current folder. A ".." takes one component away
// and does nothing once none is left: "W0/sub" with "../../../b" loses sub, then W0, then nothing,
// and ends as "b". In "a//../c" the ".." takes a along with the empty component, which leaves "c".
const PathCase kPathCases[] = {
    {"", "a/b/../c", 0, "a/c", 0},
    {"", "../x", 0, "x", 0},
    {"W0/sub", "../../../b", 0, "b", 0},
    {"W0", "../b", 0, "b", 0},
    {"W0", ":/x", 0, "x", 0},
    {"W0", ":x", 0, "x", 0},
    {"W0", ":x/y/", 0, "x/y", 1},
    {"", "x/", 0, "x", 1},
    {"W0", "x/", 0, "W0/x", 1},
    {"W0", "a/./b", 0, "W0/a/b", 0},
    {"W0", "./", 0, "W0", 1},
    {"", "./", 0, "", 0},
    {"W0", "/x", 0, "W0/x", 0},       // a leading '/' is dropped, the folder stays
    {"", ":", 0, "", 0},
    {"W0", "", 0, "W0/", 0},          // the quick road joins without looking
    {"", "", 0, "", 0},
    {"W0", "plain", 0, "W0/plain", 0},
    // "." and ".." at the very end are ordinary names.
    {"W0", "a/.", 0, "W0/a/.", 0},
    {"", "a/..", 0, "a/..", 0},
    {"", "...", 0, "...", 0},
    {"", "a//b", 0, "a//b", 0},
    {"", "a//../c", 0, "c", 0},
    // The quick road looks at nothing else, so a blank passes there.
    {"W0", "a b", 0, "W0/a b", 0},
    {"", "./a b/c d", 1, "a b/c d", 0},
    // Shift-JIS: a kanji whose trail byte is '\' passes unchanged; a lead
    // byte takes the next byte with it, even '/', which is then no separator.
    {"W0", "\x95\x5C", 0, "W0/\x95\x5C", 0},
    {"W0", "\x95\x5C/", 0, "W0/\x95\x5C", 1},
    {"", "\x81/x", 0, "\x81/x", 0},
    {"", "\x81/a b", 0, "\x81/a b", 0},  // still the quick road: no separator in it
    {"", "./\x81/../y", 0, "\x81/../y", 0},
    {"", "./\x81/", 0, "\x81/", 0},
};

TEST_F(ObjectTreeTest, ResolvesEveryPathForm) {
    for (const PathCase& c : kPathCases) {
        ResetReports();
        char out[256];
        // The filler shows a result that was not terminated: the comparison would run on into the
        // '#' bytes.
        std::memset(out, '#', sizeof out);
        int32_t result = ResolveObjectPath(out, sizeof out, c.name, c.current, c.spacesAllowed);
        EXPECT_EQ(result, c.result) << '"' << c.current << "\" + \"" << c.name << '"';
        EXPECT_STREQ(out, c.out) << '"' << c.current << "\" + \"" << c.name << '"';
        EXPECT_EQ(HaltFlag, 0) << c.name;
    }
}

// The expected text is the whole formatted report, so it also fixes which form of the path is
// shown to the user.
struct RefusedPathCase {
    const char* current;
    const char* name;
    const char* reported;
};

// The report shows the joined path, with the current folder in front and without a leading ":/".
// Each name has a '/', because a name without one is joined unchecked and its blank would pass.
const RefusedPathCase kBlankCases[] = {
    {"", "./a b", "blank in [./a b]"},
    {"W0", "x/a b", "blank in [W0/x/a b]"},
    {"", ":/\x83\x41 z/", "blank in [\x83\x41 z/]"},
};

TEST_F(ObjectTreeTest, BlankInAComponentIsRefused) {
    for (const RefusedPathCase& c : kBlankCases) {
        ResetReports();
        // The old content must be gone after a refusal, so that a caller who ignores the result
        // does not go on with a stale path.
        char out[64] = "stale";
        EXPECT_EQ(ResolveObjectPath(out, sizeof out, c.name, c.current, 0), -1) << c.name;
        EXPECT_STREQ(out, "");
        EXPECT_EQ(HaltFlag, 1);
        EXPECT_STREQ(ErrorText, c.reported);
    }
}

TEST_F(ObjectTreeTest, PathThatDoesNotFitIsRefused) {
    struct Case {
        const char* current;
        const char* name;
        size_t cap;
        int32_t result;
    };
    // cap counts the terminator. "W0" and "abcde" join to eight bytes, so 9 is just enough, and
    // one more letter is refused.
    const Case cases[] = {
        {"", "abcdefgh", 9, 0},          // eight bytes and the terminator fit
        {"", "abcdefgh", 8, -1},
        {"W0", "abcde", 9, 0},
        {"W0", "abcdef", 9, -1},
        {"", "./abcdefgh/", 9, 1},       // the group's '/' is not kept
        {"", "./abcdefghi", 9, -1},
        {"", "./aaaaaaaaaaaa/../b", 4, 0},  // only the result has to fit
        {"", "x", 0, -1},
    };
    for (const Case& c : cases) {
        ResetReports();
        char out[32];
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(ResolveObjectPath(out, c.cap, c.name, c.current, 0), c.result) << c.name << " in " << c.cap;
        if (c.result < 0) {
            EXPECT_EQ(HaltFlag, 1);
            EXPECT_EQ(std::string(ErrorText), std::string("too long [") + c.name + "]");
            // With a capacity of 0 not even the terminator may be written, so there is no empty
            // string to look for.
            if (c.cap > 0) {
                EXPECT_EQ(out[0], '\0');
            }
        }
        // The first byte behind the capacity must still be filler. The largest cap is 9, well
        // inside the 32 bytes of out.
        EXPECT_EQ(out[c.cap], '#') << "wrote past the buffer";
    }
}

TEST_F(ObjectTreeTest, ScriptNamesOfFourKilobytesStayInTheirBuffer) {
    const std::string folder(255, 'f');
    const std::string name(4096, 'n');
    // Takes the component by component road: the first long name is removed again by the "..", and
    // the second is still too long for the buffer. The plain name takes the quick road to the same
    // refusal.
    const std::string dotted = "./" + name + "/../" + name;
    for (const std::string& n : {name, dotted}) {
        ResetReports();
        char out[kObjectFolderBytes];
        EXPECT_EQ(ResolveObjectPath(out, sizeof out, n.c_str(), folder.c_str(), 0), -1);
        EXPECT_EQ(HaltFlag, 1);
        // Compares the fixed start of the text alone, so the check does not depend on how much of
        // a four-kilobyte name the report keeps.
        EXPECT_EQ(std::strncmp(ErrorText, "too long [", 10), 0);
    }
}

// With spacesAllowed set to 1 a path that does not fit gives -1 and an empty result but no report,
// no dialog and no halt. The caller has to look at the result. The name here needs 21 bytes with
// its terminator and has 16.
TEST_F(ObjectTreeTest, FileNamesThatDoNotFitAreRefusedSilently) {
    char out[16];
    EXPECT_EQ(ResolveObjectPath(out, sizeof out, "./a long file name.png", "", 1), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(HaltFlag, 0);
    EXPECT_EQ(ErrorDialogShown.load(), 0);
}

// ---------------------------------------------------------------- order

TEST_F(ObjectTreeTest, ChildrenStandInPriorityOrderNewAfterEqual) {
    // The three fives keep the order in which they were made, although five-b is a group: the kind
    // plays no part in the order. The two extreme values would break a comparison done by
    // subtracting, which overflows.
    Make("five-a", 0, 5);
    Make("three", 0, 3);
    Make("five-b", 1, 5);
    Make("one", 0, 1);
    Make("minus", 0, -7);
    Make("five-c", 0, 5);
    Make("huge", 0, INT64_MAX);
    Make("lowest", 0, INT64_MIN);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"lowest", "minus", "one", "three", "five-a", "five-b",
                                                          "five-c", "huge"}));
}

// Each change takes the node out and puts it behind the last sibling of the same priority. Setting
// b to its own 7 turns a, b, c into a, c, b, and raising a to 9 then gives c, b, a. The result is
// 0 when there is no node or no parent to reorder.
TEST_F(ObjectTreeTest, PriorityChangeRelinksBehindEqualSiblings) {
    ObjectNode* a = Make("a", 0, 2);
    ObjectNode* b = Make("b", 0, 7);
    Make("c", 0, 7);
    EXPECT_EQ(SetLayerPriority(b, 7), 1u);  // an unchanged value still moves behind its equals
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_EQ(SetLayerPriority(a, 9), 1u);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(a->Priority, 9);
    EXPECT_EQ(SetLayerPriority(nullptr, 1), 0u);
    EXPECT_EQ(SetLayerPriority(root, 1), 0u);  // no parent
}

// A number below 1 counts as 1, down to INT32_MIN, while a number past the last child gives null.
// An empty or missing parent gives null for the numbers tried.
TEST_F(ObjectTreeTest, NthChildCountsFromOneInPriorityOrder) {
    ObjectNode empty{};
    EXPECT_EQ(GetNthChild(&empty, 0), nullptr);
    EXPECT_EQ(GetNthChild(&empty, 1), nullptr);
    EXPECT_EQ(GetNthChild(nullptr, 1), nullptr);

    Make("c", 0, 30);
    Make("a", 0, 10);
    Make("b", 0, 20);
    const struct {
        int32_t n;
        const char* name;
    } cases[] = {{INT32_MIN, "a"}, {-1, "a"}, {0, "a"}, {1, "a"}, {2, "b"}, {3, "c"}, {4, "(none)"}, {INT32_MAX, "(none)"}};
    for (const auto& c : cases) EXPECT_EQ(NameOf(GetNthChild(root, c.n)), c.name) << c.n;
}

// ---------------------------------------------------------------- lookup

TEST_F(ObjectTreeTest, LeafAndGroupOfOneNameAreTwoObjects) {
    ObjectNode* leaf = Make("x", 0, 5);
    ObjectNode* group = Make("x", 1, 2);  // in front of the leaf in the list
    // The folder part of a path is matched against groups, so y lands in the group x although a
    // leaf x exists.
    ObjectNode* inner = Make("x/y", 0, 0);
    EXPECT_EQ(FindObjectByPath(root, "x", kLookupLeaf), leaf);
    EXPECT_EQ(FindObjectByPath(root, "x", kLookupGroup), group);
    EXPECT_EQ(FindObjectByPath(root, "x", kLookupEither), group);
    EXPECT_EQ(FindChildByName(root, "x", 1), group);
    EXPECT_EQ(FindObjectByPath(root, "x/y", kLookupLeaf), inner);
    EXPECT_EQ(FindObjectByPath(root, "x/y", kLookupGroup), nullptr);
    // Names are compared byte for byte.
    EXPECT_EQ(FindObjectByPath(root, "X", kLookupLeaf), nullptr);
    EXPECT_EQ(FindObjectByPath(root, "X", kLookupEither), nullptr);
    // 3 is no lookup kind, and the lookup answers with null and without a report.
    EXPECT_EQ(FindObjectByPath(root, "x", 3), nullptr);
    EXPECT_EQ(HaltFlag, 0);
}

// b is a leaf, so nothing can be found or made below it. Creation reports the failing component
// alone, "b", and not the whole path.
TEST_F(ObjectTreeTest, LeafOnTheWayIsNoFolder) {
    Make("a", 1, 0);
    Make("a/b", 0, 0);
    EXPECT_EQ(FindObjectByPath(root, "a/b/c", kLookupLeaf), nullptr);
    EXPECT_EQ(FindObjectByPath(root, "a/b/c", kLookupEither), nullptr);
    EXPECT_EQ(HaltFlag, 0);  // a failed lookup reports nothing

    EXPECT_EQ(CreateNamedNode(root, "a/b/c", 0, 0), nullptr);
    EXPECT_EQ(HaltFlag, 1);
    EXPECT_STREQ(ErrorText, "missing folder [b]");
}

TEST_F(ObjectTreeTest, SameNameTwiceFindsTheNewerThroughTheIndex) {
    ObjectNode* older = Make("twin", 0, 1);
    ObjectNode* newer = Make("twin", 0, 1);
    // The two lookups disagree on purpose of the data: a leaf lookup goes through the index and
    // meets the newer twin, while an "either" lookup follows the list, where the older one stands
    // first at equal priority.
    EXPECT_EQ(FindObjectByPath(root, "twin", kLookupLeaf), newer);
    EXPECT_EQ(FindObjectByPath(root, "twin", kLookupEither), older);
    DetachNode(newer);
    // Both twins share one key, so detaching must remove the index entry of this very node;
    // dropping the other entry would lose the older twin here.
    EXPECT_EQ(FindObjectByPath(root, "twin", kLookupLeaf), older);
    // A detached node is no longer reached by TearDown.
    FreeObjectNode(newer);
}

// The byte 0x5C behind the lead byte 0x95 is half of a character and no separator. In the same way
// 0x81 takes the '/' after it, so "\x81/x" is one leaf under the root and asks for no folder.
TEST_F(ObjectTreeTest, ShiftJisNamesAreWholeComponents) {
    ObjectNode* folder = Make("\x95\x5C", 1, 0);
    ObjectNode* odd = Make("\x81/x", 0, 0);  // one component: the '/' belongs to the pair
    ObjectNode* inner = Make("\x95\x5C/\x83\x41", 0, 0);
    EXPECT_EQ(odd->Parent, root);
    EXPECT_STREQ(odd->Name, "\x81/x");
    EXPECT_EQ(FindObjectByPath(root, "\x81/x", kLookupLeaf), odd);
    EXPECT_EQ(inner->Parent, folder);
    EXPECT_EQ(FindObjectByPath(root, "\x95\x5C/\x83\x41", kLookupLeaf), inner);
    EXPECT_EQ(FindObjectByPath(root, "\x95\x5C", kLookupGroup), folder);
}

// A null path and a missing folder are reported and leave the tree as it was. An empty name is
// legal: it creates a node of length 0 whose key is the group bit alone.
TEST_F(ObjectTreeTest, CreationNeedsAPathAndItsFolders) {
    EXPECT_EQ(CreateNamedNode(root, nullptr, 0, 0), nullptr);
    EXPECT_EQ(HaltFlag, 1);
    EXPECT_STREQ(ErrorText, "no path");

    ResetReports();
    EXPECT_EQ(CreateNamedNode(root, "nowhere/x", 0, 0), nullptr);
    EXPECT_STREQ(ErrorText, "missing folder [nowhere]");
    EXPECT_EQ(root->ChildCount, 0u);

    ResetReports();
    ObjectNode* unnamed = Make("", 1, 100);  // the task tree's own folder has an empty name
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->NameLength, 0u);
    EXPECT_EQ(unnamed->Key, kGroupKeyBit);
    EXPECT_EQ(FindChildByName(root, "", 0), unnamed);
    // CreateNamedNode reads a leading '/' as an empty first component, so the leaf goes into the
    // unnamed folder. ResolveObjectPath, by contrast, drops that '/'.
    EXPECT_EQ(Make("/leaf", 0, 0)->Parent, unnamed);
    EXPECT_EQ(HaltFlag, 0);
}

// A key is 31 bits of name hash with the top bit telling a group from a leaf. For "W0" the low
// bits are 0x2E73B7B7, and adding the group bit gives 0xAE73B7B7.
TEST_F(ObjectTreeTest, KeysCarryTheGroupBitOverTheNameHash) {
    ObjectNode* leaf = Make("SYSTEM", 0, 0);
    ObjectNode* group = Make("W0", 1, 0);
    EXPECT_EQ(leaf->Key, 0x33A82D2Au);
    EXPECT_EQ(group->Key, 0x80000000u + (0xAE73B7B7u & 0x7FFFFFFFu));
    EXPECT_EQ(group->Group, 1);
}

// ---------------------------------------------------------------- index

TEST(ObjectKeys, CollisionPairSharesTheKeyNotTheHash) {
    EXPECT_EQ(ObjectNameHash("n98833", 6), ObjectNameHash("n100718", 7));
    EXPECT_NE(MurmurHash2("n98833", 6), MurmurHash2("n100718", 7));
}

TEST_F(ObjectTreeTest, IndexStaysExactOverThousandsOfChildren) {
    ObjectNode* folder = Make("g", 1, 0);
    // The fixed seed makes the run repeat: the same names, priorities and collisions each time.
    std::mt19937 random(1234);
    std::map<std::string, ObjectNode*> expected;  // leaves by name
    std::set<std::string> used;
    std::vector<ObjectNode*> all;
    // The lambda returns nothing because ASSERT_NE needs a void function to leave. Priorities run
    // from 0 to 6, so list order and key order have little in common.
    auto add = [&](const std::string& name, uint8_t group) {
        ObjectNode* node = CreateNamedNode(root, ("g/" + name).c_str(), group, random() % 7);
        ASSERT_NE(node, nullptr);
        all.push_back(node);
        used.insert(name);
        if (group == 0) expected[name] = node;
    };
    add("n98833", 0);
    add("n100718", 0);
    for (int i = 0; i < 6000; ++i) {
        std::string name = "n" + std::to_string(random() % 1000000);
        // A repeated name is skipped, because a leaf lookup finds the newer of two and the map
        // could then expect the wrong node.
        if (used.count(name) != 0) continue;
        add(name, i % 10 == 0 ? 1 : 0);
    }
    ASSERT_GT(folder->ChildCount, 4096u);  // the index has grown past its first size
    ExpectIndexConsistent(folder);
    for (const auto& [name, node] : expected) ASSERT_EQ(FindObjectByPath(root, ("g/" + name).c_str(), 0), node);

    // Detach every other node, the collision pair's first member among them.
    std::vector<ObjectNode*> detached;
    // Even positions go, so n98833 at 0 is detached and n100718 at 1 stays. With their common key,
    // a removal by key alone could take the wrong one.
    for (size_t i = 0; i < all.size(); i += 2) {
        EXPECT_EQ(DetachNode(all[i]), folder);
        detached.push_back(all[i]);
        if (all[i]->Group == 0) expected.erase(all[i]->Name);
    }
    ExpectIndexConsistent(folder);
    for (const auto& [name, node] : expected) ASSERT_EQ(FindObjectByPath(root, ("g/" + name).c_str(), 0), node);
    for (ObjectNode* node : detached) {
        std::string path = std::string("g/") + node->Name;
        // Group serves directly as the lookup kind here, 0 for a leaf and 1 for a group.
        EXPECT_EQ(FindObjectByPath(root, path.c_str(), node->Group), nullptr) << path;
    }
    EXPECT_EQ(FindObjectByPath(root, "g/n98833", 0), nullptr);
    EXPECT_NE(FindObjectByPath(root, "g/n100718", 0), nullptr);
    // These nodes hang under no parent any more, so FreeTree would not reach them.
    for (ObjectNode* node : detached) FreeObjectNode(node);
}

// ---------------------------------------------------------------- detaching

TEST_F(ObjectTreeTest, DetachedLeafIsGoneAlsoUnderARoot) {
    ObjectNode* a = Make("a", 0, 1);
    ObjectNode* b = Make("b", 0, 2);
    ObjectNode* c = Make("c", 0, 3);
    // Takes the middle child first, then the first one, then the one left over, so the links are
    // mended in each of these positions.
    for (ObjectNode* node : {b, a, c}) {
        EXPECT_EQ(DetachNode(node), root);
        EXPECT_EQ(FindObjectByPath(root, node->Name, kLookupLeaf), nullptr);
        EXPECT_EQ(node->Parent, nullptr);
        ExpectIndexConsistent(root);
        ChildNames(root);
    }
    EXPECT_EQ(root->FirstChild, nullptr);
    EXPECT_EQ(root->IndexCount, 0);

    // Detaching again, or detaching a root, changes nothing.
    EXPECT_EQ(DetachNode(a), nullptr);
    EXPECT_EQ(DetachNode(root), nullptr);
    EXPECT_EQ(DetachNode(nullptr), nullptr);
    EXPECT_EQ(root->ChildCount, 0u);

    // Reattached nodes are found again, at their new places.
    for (ObjectNode* node : {a, b, c}) {
        // Reattaching takes both steps, the key for the index and the link for the list. The new
        // priorities are 8, 7 and 6, which turns the order round to c, b, a.
        ASSERT_EQ(InsertChildKey(root, node), 0);
        InsertChildByPriority(root, node, 9 - node->Priority);
    }
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"c", "b", "a"}));
    ExpectIndexConsistent(root);
    EXPECT_EQ(FindObjectByPath(root, "b", kLookupLeaf), b);
}

TEST_F(ObjectTreeTest, ReprioritisingGoesBehindEqualSiblings) {
    ObjectNode* five1 = Make("five1", 0, 5);
    Make("three", 0, 3);
    Make("five2", 0, 5);
    Make("one", 0, 1);
    // Unlinking and inserting again touches the list alone; the key stays in the index, so
    // InsertChildKey must not be called here or five1 would be indexed twice.
    UnlinkChildNode(root, five1);
    InsertChildByPriority(root, five1, 5);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"one", "three", "five2", "five1"}));
    EXPECT_EQ(root->IndexCount, 4);  // the list alone moved
}

// ---------------------------------------------------------------- payloads

TEST_F(ObjectTreeTest, ImagePayloadsAreCountedWhenShared) {
    // A new image starts with one reference, and sharing it with a second node adds one. The count
    // says how many holders must let go before the image may be released.
    ObjectNode* first = Make("first", 0, 0);
    ObjectNode* second = Make("second", 0, 0);
    LayerImage* image = AttachNewImagePayload(first);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(first->Payload, image);
    EXPECT_EQ(image->ReferenceCount, 1u);

    EXPECT_EQ(ShareNodePayload(second, image), image);
    EXPECT_EQ(second->Payload, image);
    EXPECT_EQ(image->ReferenceCount, 2u);

    // Missing nodes or payloads change nothing.
    EXPECT_EQ(ShareNodePayload(nullptr, image), nullptr);
    EXPECT_EQ(SetSharedPayload(second, nullptr), 0);
    EXPECT_EQ(SetSharedPayload(nullptr, image), 0);
    EXPECT_EQ(second->Payload, image);
    EXPECT_EQ(image->ReferenceCount, 2u);
    EXPECT_EQ(AttachNewImagePayload(nullptr), nullptr);

    // A new payload is made whatever the node held; the old one keeps its count.
    LayerImage* fresh = AttachNewImagePayload(second);
    // Attaching over an existing payload does not give the old reference back: image still counts
    // 2 although first alone points to it now.
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, image);
    EXPECT_EQ(second->Payload, fresh);
    EXPECT_EQ(fresh->ReferenceCount, 1u);
    EXPECT_EQ(image->ReferenceCount, 2u);
    // The records own their path buffers: release them whole.
    image->ReferenceCount = 1;
    // The count was set to 1 by hand so that this single release is the last one and frees the
    // record with its buffers.
    ReleaseImagePayload(image);
    ReleaseImagePayload(fresh);
}

// ---------------------------------------------------------------- system objects

class SystemObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetReports();
        CreateWindowRecords();
    }
    void TearDown() override {
        ReleaseSystemObjects();
        ClearProjectErrorTexts();
        HaltFlag = 0;
    }
};

TEST_F(SystemObjectsTest, FourRootsWithTheirFirstChildren) {
    WindowRecords[0].LogicalWidth = 320;
    WindowRecords[0].LogicalHeight = 200;
    ASSERT_EQ(CreateSystemObjects(), 0);
    EXPECT_EQ(HaltFlag, 0);

    EXPECT_STREQ(GraphicsFolder, "W0");
    EXPECT_STREQ(TaskFolder, "");
    EXPECT_STREQ(SoundFolder, "S0");
    EXPECT_STREQ(MenuFolder, "M0");
    // Roots have neither name nor key, and the first named object is their child. The task tree
    // has two children, its unnamed folder and SYSTEM.
    for (ObjectNode* r : {GraphicsRoot, TaskRoot, SoundRoot, MenuRoot}) {
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->Name, nullptr);
        EXPECT_EQ(r->Key, 0u);
        EXPECT_NE(r->Payload, nullptr);
        EXPECT_EQ(r->ChildCount, r == TaskRoot ? 2u : 1u);
    }

    auto* screen = static_cast<LayerImage*>(GraphicsRoot->Payload);
    EXPECT_EQ(screen->Width, 320);
    EXPECT_EQ(screen->Height, 200);
    EXPECT_EQ(screen->AllocatedWidth, 320);
    EXPECT_EQ(screen->AllocatedHeight, 200);
    EXPECT_EQ(screen->X, 0);
    // The root's image counts no reference, while the picture of W0 below counts one.
    EXPECT_EQ(screen->ReferenceCount, 0u);

    ObjectNode* w0 = GraphicsRoot->FirstChild;
    EXPECT_STREQ(w0->Name, "W0");
    EXPECT_EQ(w0->Group, 1);
    EXPECT_EQ(w0->Priority, 1);
    EXPECT_EQ(WindowRecords[0].ShownLayerSet, w0);
    auto* picture = static_cast<LayerImage*>(w0->Payload);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->ReferenceCount, 1u);
    EXPECT_EQ(picture->Width, 320);
    EXPECT_EQ(picture->Height, 200);
    EXPECT_EQ(picture->AllocatedWidth, 320);
    EXPECT_EQ(picture->AllocatedHeight, 200);
    ASSERT_NE(picture->OwnPixels, nullptr);
    EXPECT_EQ(picture->CurrentPixels, picture->OwnPixels);
    // Four bytes for each pixel, 256000 in all, and each must start at zero.
    const std::vector<uint8_t> clear(320 * 200 * 4, 0);
    EXPECT_EQ(std::memcmp(picture->OwnPixels, clear.data(), clear.size()), 0);
    EXPECT_EQ(picture->DirtyValid, 1);
    EXPECT_EQ(picture->FullUpdate, 1);
    EXPECT_EQ(picture->DirtyRectangle.Left, 0);
    EXPECT_EQ(picture->DirtyRectangle.Top, 0);
    // Right and Bottom are the last pixels inside, so a width of 320 gives 319. The whole picture
    // starts out as dirty.
    EXPECT_EQ(picture->DirtyRectangle.Right, 319);
    EXPECT_EQ(picture->DirtyRectangle.Bottom, 199);

    // Both children have priority 100, so their order comes from the order of creation: the folder
    // has to be made before SYSTEM.
    ObjectNode* taskFolder = GetNthChild(TaskRoot, 1);
    ObjectNode* system = GetNthChild(TaskRoot, 2);
    EXPECT_STREQ(taskFolder->Name, "");
    EXPECT_EQ(taskFolder->Group, 1);
    EXPECT_EQ(taskFolder->Priority, 100);
    EXPECT_STREQ(system->Name, "SYSTEM");
    EXPECT_EQ(system->Group, 0);
    EXPECT_EQ(system->Priority, 100);
    EXPECT_EQ(FindObjectByPath(TaskRoot, "SYSTEM", kLookupLeaf), system);
    auto* folderTask = static_cast<ScriptTask*>(taskFolder->Payload);
    auto* systemTask = static_cast<ScriptTask*>(system->Payload);
    ASSERT_NE(folderTask, nullptr);
    ASSERT_NE(systemTask, nullptr);
    EXPECT_EQ(folderTask->SystemTask, 0);
    EXPECT_EQ(systemTask->SystemTask, 1);
    EXPECT_EQ(systemTask->Enable1 & systemTask->Enable2, 1);

    ObjectNode* s0 = FindObjectByPath(SoundRoot, "S0", kLookupGroup);
    ASSERT_NE(s0, nullptr);
    EXPECT_EQ(s0->Priority, 1);
    EXPECT_NE(s0->Payload, nullptr);

    ObjectNode* m0 = FindObjectByPath(MenuRoot, "M0", kLookupGroup);
    ASSERT_NE(m0, nullptr);
    EXPECT_EQ(m0->Priority, 0);
    auto* menu = static_cast<MenuItemDefinition*>(m0->Payload);
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->Text, "M0");
}

// One pixel column too many for a picture. The user sees a box with the size and the out-of-memory
// error is reported, but the record of W0 remains with its width and a null OwnPixels, which
// drawing code has to expect.
TEST_F(SystemObjectsTest, WindowTooWideForAPictureGetsNoBlock) {
    WindowRecords[0].LogicalWidth = 8193;
    WindowRecords[0].LogicalHeight = 16;
    CreateSystemObjects();
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_TRUE(RecordedBoxes()[0].hasCaption);
    EXPECT_EQ(RecordedBoxes()[0].caption, "");
    EXPECT_EQ(RecordedBoxes()[0].text,
              "\x82\x62\x82\x66\x83\x54\x83\x43\x83\x59\x82\xaa\x91\xe5\x82\xab\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81\x42"
              "X=8193, Y=16");
    EXPECT_EQ(HaltFlag, 1);
    EXPECT_STREQ(ErrorText, GetErrorText(kErrorOutOfMemory));
    auto* picture = static_cast<LayerImage*>(FindObjectByPath(GraphicsRoot, "W0", kLookupGroup)->Payload);
    EXPECT_EQ(picture->OwnPixels, nullptr);
    EXPECT_EQ(picture->Width, 8193);
    // The other trees are built all the same.
    EXPECT_NE(FindObjectByPath(TaskRoot, "SYSTEM", kLookupLeaf), nullptr);
    EXPECT_NE(FindObjectByPath(MenuRoot, "M0", kLookupGroup), nullptr);
}

// The sanitizers see that nothing of the first trees is lost or freed twice,
// also an image that two layers share.
TEST_F(SystemObjectsTest, SecondStartReleasesTheFirstTrees) {
    // The copy shares the picture of W0, so releasing the first trees must free that image once,
    // after the second holder has let go. w0 and copy point to freed nodes after the second start,
    // which is why the test looks W0 up again.
    ASSERT_EQ(CreateSystemObjects(), 0);
    ObjectNode* w0 = FindObjectByPath(GraphicsRoot, "W0", kLookupGroup);
    ObjectNode* copy = CreateNamedNode(GraphicsRoot, "W0/copy", 0, 0);
    ASSERT_NE(copy, nullptr);
    ShareNodePayload(copy, static_cast<LayerImage*>(w0->Payload));
    EXPECT_EQ(static_cast<LayerImage*>(w0->Payload)->ReferenceCount, 2u);

    ASSERT_EQ(CreateSystemObjects(), 0);
    EXPECT_EQ(FindObjectByPath(GraphicsRoot, "W0/copy", kLookupLeaf), nullptr);
    EXPECT_EQ(WindowRecords[0].ShownLayerSet, FindObjectByPath(GraphicsRoot, "W0", kLookupGroup));
    EXPECT_EQ(HaltFlag, 0);

    ReleaseSystemObjects();
    EXPECT_EQ(GraphicsRoot, nullptr);
    // The window must let go of its layer set together with the tree, or it would point into freed
    // memory.
    EXPECT_EQ(WindowRecords[0].ShownLayerSet, nullptr);
}

}  // namespace
