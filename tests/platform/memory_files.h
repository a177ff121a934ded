/*
 * Constructing a MemoryFiles makes it the engine's current Files, and destroying it installs null
 * in its place. Add fills a map from path to bytes. Open looks a path up there and returns a
 * reader holding its own copy, noting each attempt in a list that a test can inspect afterwards.
 */
#pragma once
// Files kept in memory, as a port without a disk would keep them: installed for a test, they
// show that a reader goes through the engine's Files and nothing else.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/files.h"

namespace qm {

class MemoryFiles final : public Files {
public:
    MemoryFiles() { Files::Install(this); }
    // Null goes in, not the Files that was there before, so lifetimes must not overlap.
    ~MemoryFiles() override { Files::Install(nullptr); }

    void Add(const std::filesystem::path& path, std::string_view text) {
        files_[path] = Bytes(text.begin(), text.end());
    }
    // Every path opened, in order.
    const std::vector<std::filesystem::path>& Opened() const { return opened_; }
    bool WasOpened(const std::filesystem::path& path) const {
        return std::find(opened_.begin(), opened_.end(), path) != opened_.end();
    }

    Result<std::unique_ptr<FileReader>> Open(const std::filesystem::path& path) override {
        using R = Result<std::unique_ptr<FileReader>>;
        // Noted before the lookup, so a failed open counts as opened too, and a path opened twice
        // is listed twice.
        opened_.push_back(path);
        const auto it = files_.find(path);
        if (it == files_.end()) return R::Fail("no such file in memory");
        return R(std::make_unique<Reader>(it->second));
    }
    bool IsFile(const std::filesystem::path& path) override { return files_.count(path) > 0; }
    bool Exists(const std::filesystem::path& path) override { return IsFile(path); }

private:
    class Reader final : public FileReader {
    public:
        explicit Reader(Bytes bytes) : bytes_(std::move(bytes)) {}
        std::uint64_t Size() const override { return bytes_.size(); }
        Result<void> ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
            // The offset is tested first so the subtraction cannot wrap: of 10 bytes, 3 from
            // offset 8 fail because only 2 are left.
            if (offset > bytes_.size() || out.size() > bytes_.size() - offset)
                return Result<void>::Fail("the file ends early");
            if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
            return {};
        }

    private:
        Bytes bytes_;
    };

    std::map<std::filesystem::path, Bytes> files_;
    std::vector<std::filesystem::path> opened_;
};

}  // namespace qm
