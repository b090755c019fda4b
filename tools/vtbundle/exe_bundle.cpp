/*
 * Appends a pack and an optional preview behind an engine executable, and writes the program's
 * length into the executable's own VT_RES resource. BundleExecutable first has FindPeResourceData
 * walk the PE headers, the section table and the type, id and language levels of the resource
 * directory to reach the resource's file offset. Reads go through a bounds-checked Reader that
 * gives 0 past the end, so a cut-off image shows up as a failed comparison. The output is built
 * after the checks have passed.
 */
#include "tools/vtbundle/exe_bundle.h"

#include "core/startup/preview_layout.h"

namespace {

// First dword of VT_RES while nothing is appended. Bundling overwrites it with the program length,
// so a second run on the result is refused.
constexpr uint32_t kNoPackage = 4;
constexpr uint32_t kResourceDirectoryIndex = 2;

// Little-endian view of the image. It keeps a reference, so the vector must outlive it. Positions
// are 64-bit so that sums of 32-bit fields from the file do not wrap before the range check.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    bool Has(uint64_t at, uint64_t n) const { return at + n <= bytes_.size(); }
    uint32_t U16(uint64_t at) const { return Has(at, 2) ? bytes_[at] | bytes_[at + 1] << 8 : 0; }
    uint32_t U32(uint64_t at) const {
        return Has(at, 4) ? bytes_[at] | bytes_[at + 1] << 8 | bytes_[at + 2] << 16 |
                                static_cast<uint32_t>(bytes_[at + 3]) << 24
                          : 0;
    }

private:
    const std::vector<uint8_t>& bytes_;
};

struct Section {
    uint32_t virtualAddress, virtualSize, rawSize, rawOffset;
};

// Maps an address in the loaded image to a file offset. With virtualAddress 0x1000 and rawOffset
// 0x400, rva 0x1010 gives 0x410. `offset` is left alone on failure.
bool RvaToOffset(const std::vector<Section>& sections, uint32_t rva, uint32_t* offset) {
    for (const Section& s : sections) {
        const uint32_t span = s.virtualSize > s.rawSize ? s.virtualSize : s.rawSize;
        if (rva >= s.virtualAddress && rva - s.virtualAddress < span) {
            // The address lies in the part of the section that is zero-filled in memory and has no
            // bytes in the file.
            if (rva - s.virtualAddress >= s.rawSize) return false;
            *offset = s.rawOffset + (rva - s.virtualAddress);
            return true;
        }
    }
    return false;
}

// The entry of a resource directory whose name is `name` (named entries)
// or whose id is `id`; 0 when none.
uint32_t FindEntry(const Reader& r, uint64_t base, uint64_t directory, const std::string* name, uint32_t id) {
    // The two counts end a 16-byte directory header; 8-byte entries follow. In the returned target
    // the top bit marks a subdirectory, so 0 for "none" also fails the callers' subdirectory test.
    const uint32_t named = r.U16(directory + 12);
    const uint32_t numbered = r.U16(directory + 14);
    for (uint32_t i = 0; i < named + numbered; ++i) {
        const uint64_t entry = directory + 16 + 8ull * i;
        if (!r.Has(entry, 8)) return 0;
        const uint32_t nameField = r.U32(entry);
        const uint32_t target = r.U32(entry + 4);
        if (name == nullptr) {
            if ((nameField & 0x80000000u) == 0 && nameField == id) return target;
            continue;
        }
        if ((nameField & 0x80000000u) == 0) continue;
        // Names are UTF-16 with a length prefix and no terminator, placed relative to the resource
        // root rather than to this directory. The match is case-sensitive.
        const uint64_t text = base + (nameField & 0x7FFFFFFFu);
        const uint32_t length = r.U16(text);
        if (length != name->size() || !r.Has(text + 2, 2ull * length)) continue;
        bool same = true;
        for (uint32_t c = 0; c < length && same; ++c)
            same = r.U16(text + 2 + 2ull * c) == static_cast<uint8_t>((*name)[c]);
        if (same) return target;
    }
    return 0;
}

void PutLe32(std::vector<uint8_t>* out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void AppendLe32(std::vector<uint8_t>* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

bool FindPeResourceData(const std::vector<uint8_t>& image, const std::string& typeName, uint32_t id,
                        uint32_t* fileOffset, uint32_t* size, std::string* error) {
    const Reader r(image);
    // The comma expression stores the reason and then returns false, so `error` must not be null.
    if (r.U16(0) != 0x5A4D) return *error = "not an executable (no MZ header)", false;
    const uint64_t pe = r.U32(0x3C);
    if (!r.Has(pe, 24) || r.U32(pe) != 0x00004550) return *error = "not a PE executable", false;
    const uint32_t sectionCount = r.U16(pe + 6);
    const uint32_t optionalSize = r.U16(pe + 20);
    const uint64_t optional = pe + 24;
    const uint32_t magic = r.U16(optional);
    uint64_t directories;
    uint32_t directoryCount;
    // PE32 and PE32+ differ in the width of some optional header fields, which puts the data
    // directories 16 bytes later in the second.
    if (magic == 0x10B) {
        directoryCount = r.U32(optional + 92);
        directories = optional + 96;
    } else if (magic == 0x20B) {
        directoryCount = r.U32(optional + 108);
        directories = optional + 112;
    } else {
        return *error = "unknown optional header", false;
    }
    if (directoryCount <= kResourceDirectoryIndex) return *error = "no resource directory", false;
    const uint32_t resourceRva = r.U32(directories + 8 * kResourceDirectoryIndex);
    std::vector<Section> sections;
    // The section table starts after the optional header's declared size, which need not equal the
    // size implied by the magic.
    const uint64_t table = optional + optionalSize;
    for (uint32_t i = 0; i < sectionCount; ++i) {
        const uint64_t s = table + 40ull * i;
        if (!r.Has(s, 40)) return *error = "section table cut short", false;
        sections.push_back({r.U32(s + 12), r.U32(s + 8), r.U32(s + 16), r.U32(s + 20)});
    }
    uint32_t base = 0;
    if (resourceRva == 0 || !RvaToOffset(sections, resourceRva, &base)) return *error = "no resources", false;
    const uint32_t typeEntry = FindEntry(r, base, base, &typeName, 0);
    if ((typeEntry & 0x80000000u) == 0) return *error = "no " + typeName + " resource", false;
    const uint32_t idEntry = FindEntry(r, base, base + (typeEntry & 0x7FFFFFFFu), nullptr, id);
    if ((idEntry & 0x80000000u) == 0) return *error = "no " + typeName + " resource " + std::to_string(id), false;
    const uint64_t languages = base + (idEntry & 0x7FFFFFFFu);
    if (r.U16(languages + 12) + r.U16(languages + 14) == 0) return *error = "resource without data", false;
    // Takes the target of the first language entry, 4 bytes into it. Unlike the two levels above,
    // the top bit must be clear here, because this level leads to data.
    const uint32_t dataEntry = r.U32(languages + 16 + 4);
    if ((dataEntry & 0x80000000u) != 0) return *error = "malformed resource directory", false;
    const uint64_t data = base + dataEntry;
    if (!r.Has(data, 16)) return *error = "malformed resource directory", false;
    // The data entry holds an image address, not an offset from the resource root, so it goes
    // through the sections again.
    if (!RvaToOffset(sections, r.U32(data), fileOffset)) return *error = "resource data outside the file", false;
    *size = r.U32(data + 4);
    if (!r.Has(*fileOffset, *size)) return *error = "resource data outside the file", false;
    return true;
}

bool BundleExecutable(const std::vector<uint8_t>& exe, const std::vector<uint8_t>& preview,
                      const std::vector<uint8_t>& pack, std::vector<uint8_t>* out, std::string* error) {
    uint32_t at = 0, size = 0;
    if (!FindPeResourceData(exe, "VT_RES", 201, &at, &size, error)) return false;
    if (size < 4) return *error = "VT_RES holds less than four bytes", false;
    const Reader r(exe);
    if (r.U32(at) != kNoPackage) return *error = "the executable already carries a package", false;
    // The trailer stores 16 plus the preview size in 32 bits, hence the lower limit for the
    // preview.
    if (exe.size() > 0xFFFFFFFFull || preview.size() > 0xFFFFFFFFull - 16)
        return *error = "too large for a single-file game", false;
    PreviewLayout layout;
    if (!preview.empty() && !CheckPreviewBitmap(preview.data(), preview.size(), &layout))
        return *error = "the preview is not a whole 24-bit uncompressed BMP file with sides of at most 8192", false;
    *out = exe;
    // Patches the copy, never the input. The four bytes exist because the resource size was
    // checked above.
    PutLe32(out, at, static_cast<uint32_t>(exe.size()));
    out->insert(out->end(), {'V', 'T', 'E', 'R'});
    // Distance from the end of the program to the pack: 16 without a preview, 1016 with one of
    // 1000 bytes.
    AppendLe32(out, static_cast<uint32_t>(16 + preview.size()));
    AppendLe32(out, static_cast<uint32_t>(preview.size()));
    AppendLe32(out, 0);
    out->insert(out->end(), preview.begin(), preview.end());
    out->insert(out->end(), pack.begin(), pack.end());
    return true;
}
