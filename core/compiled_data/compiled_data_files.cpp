#include "core/compiled_data/compiled_data_files.h"

#include <new>
#include <string>

#include "core/errors/error_report.h"
#include "core/files/pack_archive.h"
#include "core/files/resource_locator.h"

namespace {

// The pack that the last read could not open, for its report: the message
// names the pack file, not the file looked for in it. Compiled files are read
// by the frame's thread alone.
std::string UnopenablePack;

// The resource sources in their usual order: loose file, compiler output,
// pack; the loader of the source that has the file reads it whole (and
// reports its own failures).
CompiledFileRead ReadFromResourceSources(const char* name, std::vector<uint8_t>& out) {
    ResourceFile record;
    const int32_t found = LocateResourceFile(&record, name, 0);
    if (found == -2) {
        UnopenablePack = PackPathForMessages(record.packIndex);
        return CompiledFileRead::kPackUnopenable;
    }
    if (found <= 0) return CompiledFileRead::kMissing;
    if (LoadResourceData(&record, name) != 0) return CompiledFileRead::kUnreadable;
    try {
        out.assign(record.data, record.data + record.size);
    } catch (const std::bad_alloc&) {
        FreeResourceData(&record);
        ReportError(kErrorFileOutOfMemory, 1, name);
        return CompiledFileRead::kUnreadable;
    }
    FreeResourceData(&record);
    return CompiledFileRead::kLoaded;
}

CompiledFileSource ActiveSource = nullptr;

}  // namespace

void SetCompiledFileSource(CompiledFileSource source) { ActiveSource = source; }

CompiledFileRead ReadCompiledFileQuietly(const char* name, std::vector<uint8_t>& out) {
    out.clear();
    UnopenablePack.clear();
    const CompiledFileSource source = ActiveSource != nullptr ? ActiveSource : ReadFromResourceSources;
    return source(name, out);
}

int32_t ReadCompiledFile(const char* name, std::vector<uint8_t>& out) {
    switch (ReadCompiledFileQuietly(name, out)) {
    case CompiledFileRead::kLoaded:
        return 0;
    case CompiledFileRead::kMissing:
        ReportError(kErrorFileMissing, 1, name);
        return -1;
    case CompiledFileRead::kPackUnopenable:
        ReportUnopenablePack(name);
        return -1;
    case CompiledFileRead::kUnreadable:
        return -1;
    }
    return -1;
}

void ReportUnopenablePack(const char* name) {
    ReportError(kErrorPackUnopenable, 1, UnopenablePack.empty() ? name : UnopenablePack.c_str());
}

void ReportDamagedCompiledFile(const char* name) { ReportError(kErrorFileUnreadable, 1, name); }
