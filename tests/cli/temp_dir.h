/*
 * Gives a test real files on disk and converts between UTF-8 names and the platform's paths. The
 * constructor settles path_, the file methods resolve names under it through Native, and the
 * destructor deletes it. Copies are forbidden because two objects sharing path_ would both remove
 * the same directory.
 */
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

namespace tests {

// A fresh directory for one test, removed with everything in it afterwards. File names are
// UTF-8, as the program takes them.
class TempDir {
public:
    TempDir()
    {
        const auto base = std::filesystem::temp_directory_path();
        auto seed = static_cast<unsigned long long>(
            std::chrono::steady_clock::now().time_since_epoch().count());
        // create_directory returns false for a directory that already exists, so a taken name
        // moves on to the next number; other errors throw instead of looping.
        do {
            path_ = base / std::string("morvelin-cli-test-").append(std::to_string(seed++));
        } while (!std::filesystem::create_directory(path_));
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir()
    {
        // Taking an error code keeps a failed deletion from throwing out of the destructor, which
        // would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    // The UTF-8 path of `name` in the directory.
    [[nodiscard]] std::string Path(std::string_view name) const
    {
        const std::u8string path = (path_ / Native(name)).u8string();
        return std::string(path.begin(), path.end());
    }

    void Write(std::string_view name, std::string_view bytes) const
    {
        std::ofstream file(path_ / Native(name), std::ios::binary);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    [[nodiscard]] std::string Read(std::string_view name) const
    {
        std::ifstream file(path_ / Native(name), std::ios::binary);
        std::string bytes;
        char buffer[4096];
        // The last short read fails yet still delivers bytes, hence the gcount check: 5000 bytes
        // come as 4096, then 904, then 0 ends the loop.
        while (file.read(buffer, sizeof buffer) || file.gcount() != 0) {
            bytes.append(buffer, static_cast<std::size_t>(file.gcount()));
        }
        return bytes;
    }

    void MakeDirectory(std::string_view name) const
    {
        std::filesystem::create_directory(path_ / Native(name));
    }

    // The names in the directory, UTF-8.
    [[nodiscard]] std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            const std::u8string name = entry.path().filename().u8string();
            names.emplace(name.begin(), name.end());
        }
        return names;
    }

private:
    [[nodiscard]] static std::filesystem::path Native(std::string_view utf8)
    {
        // From char8_t, path reads the bytes as UTF-8; plain char would mean the native narrow
        // encoding, on Windows a code page.
        return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
    }

    std::filesystem::path path_;
};

}  // namespace tests
