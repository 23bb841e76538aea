#pragma once
// Reads the files of a zip archive: the central directory at the end of the file lists the entries, each
// stored as it is or compressed with deflate (inflated through zlib). The whole archive is held in memory.
// Not supported: ZIP64, encryption, archives split over several files, other compression methods.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velmora::test
{
struct Zip_Entry
{
    std::string name;         // path inside the archive, '/' separated
    std::uint16_t method = 0; // 0 stored, 8 deflate
    std::uint16_t flags = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressed_size = 0;
    std::uint32_t size = 0;
    std::uint32_t local_header = 0; // offset of the entry's local header
};

class Zip_Reader
{
public:
    // Reads the archive and its central directory; std::runtime_error when the file cannot be read or is no
    // zip archive this reader supports.
    explicit Zip_Reader(const std::filesystem::path& path);

    const std::vector<Zip_Entry>& entries() const { return _entries; }
    // The entry of that exact name, or nullptr.
    const Zip_Entry* find(const std::string& name) const;
    // The entry's contents, checked against its size and CRC-32; std::runtime_error when absent or damaged.
    std::string read(const std::string& name) const;
    std::string read(const Zip_Entry& entry) const;

private:
    std::filesystem::path _path;
    std::string _data;
    std::vector<Zip_Entry> _entries;
};
} // namespace velmora::test
