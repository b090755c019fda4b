// Sound files served as the script compiler's output: the one source the
// resource locator reads without a disk. The files live as long as the
// object; while it lives, CompilerItems names them.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "core/files/resource_locator.h"

class CompilerOutputFiles {
public:
    CompilerOutputFiles() = default;
    CompilerOutputFiles(const CompilerOutputFiles&) = delete;
    CompilerOutputFiles& operator=(const CompilerOutputFiles&) = delete;
    ~CompilerOutputFiles() { Clear(); }

    void Add(const std::string& name, std::vector<uint8_t> bytes) {
        files_.emplace_back(name, std::move(bytes));
        items_.clear();
        for (const auto& [n, b] : files_)
            items_.push_back(CompilerItem{n.c_str(), static_cast<uint32_t>(b.size()), b.data()});
        CompilerItems = items_.data();
        CompilerItemCount = static_cast<int32_t>(items_.size());
    }
    void Clear() {
        files_.clear();
        items_.clear();
        CompilerItems = nullptr;
        CompilerItemCount = 0;
    }

private:
    std::list<std::pair<std::string, std::vector<uint8_t>>> files_;
    std::vector<CompilerItem> items_;
};
