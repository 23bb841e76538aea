/*
 * Loads a whole zip archive into a string, finds the end-of-central-directory record by scanning
 * backwards, and walks the central directory into a list of entries. Reading an entry then jumps
 * to its local header, skips that header's own name and extra field, and either copies stored
 * bytes or inflates raw deflate data through zlib. Every offset taken from the file is checked
 * against the data or the end record before u16 or u32 reads it. Contents are verified against the
 * recorded size and CRC-32. Each failure throws std::runtime_error prefixed with the archive path,
 * and with the entry name when reading.
 */
#include "common/zip_reader.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include <zlib.h>

namespace velmora::test
{
namespace
{
// These are the record signatures and fixed record lengths; a name, an extra field and, in the
// directory, a comment of variable length follow the fixed part.
constexpr std::uint32_t local_signature = 0x04034b50;
constexpr std::uint32_t central_signature = 0x02014b50;
constexpr std::uint32_t end_signature = 0x06054b50;
constexpr std::size_t end_record_size = 22;
constexpr std::size_t central_record_size = 46;
constexpr std::size_t local_record_size = 30;

// Little-endian fields at an offset that the caller has checked to lie inside the data.
std::uint16_t u16(const std::string& data, std::size_t at)
{
    // The byte at `at` is the low half, so bytes 0x34 then 0x12 give 0x1234; casting through
    // unsigned char keeps bytes above 0x7F from sign-extending into the high bits.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(data[at]) |
                                      static_cast<unsigned char>(data[at + 1]) << 8);
}

std::uint32_t u32(const std::string& data, std::size_t at)
{
    // Combines two little-endian halves, with the one at at+2 shifted up, so four bytes from `at`
    // must lie inside the data.
    return static_cast<std::uint32_t>(u16(data, at)) | static_cast<std::uint32_t>(u16(data, at + 2)) << 16;
}
} // namespace

Zip_Reader::Zip_Reader(const std::filesystem::path& path) : _path(path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open zip file " + path.string());
    _data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Throwing from inside the lambda ends the constructor at the first failed check, so nothing
    // after a failed check reads the data.
    const auto fail = [&](const std::string& what) { throw std::runtime_error(path.string() + ": " + what); };

    // The end record is the last thing in the file but for a comment of up to 65535 bytes.
    if (_data.size() < end_record_size)
        fail("too short for a zip archive");
    std::size_t end = std::string::npos;
    // The search reaches back at most 22 + 65535 bytes from the end, or to offset 0 in smaller
    // files.
    const std::size_t lowest =
        _data.size() > end_record_size + 0xFFFF ? _data.size() - end_record_size - 0xFFFF : 0;
    // `at-- > lowest` tests before decrementing, so the first candidate is size-22 and the last is
    // `lowest`. A match must also have its comment length (offset 20) end exactly at the file's
    // end, which rejects signature bytes that merely occur inside a comment.
    for (std::size_t at = _data.size() - end_record_size + 1; at-- > lowest;)
        if (u32(_data, at) == end_signature && at + end_record_size + u16(_data, at + 20) == _data.size())
        {
            end = at;
            break;
        }
    if (end == std::string::npos)
        fail("no end of central directory record");
    // Offsets 4 and 6 are this disk's number and the disk where the directory starts; both must be
    // 0.
    if (u16(_data, end + 4) != 0 || u16(_data, end + 6) != 0)
        fail("archives split over several files are not supported");
    const std::uint16_t count = u16(_data, end + 10);
    const std::uint32_t directory_size = u32(_data, end + 12);
    const std::uint32_t directory = u32(_data, end + 16);
    // All-ones values mean the real figures sit in ZIP64 records, which this reader does not
    // parse.
    if (count == 0xFFFF || directory == 0xFFFFFFFF)
        fail("ZIP64 archives are not supported");
    // Widening to 64 bits keeps offset plus size from wrapping past the check; the directory must
    // end at or before the end record.
    if (static_cast<std::uint64_t>(directory) + directory_size > end)
        fail("central directory outside the file");

    std::size_t at = directory;
    for (std::uint16_t i = 0; i < count; ++i)
    {
        // Checking each fixed record against `end` keeps every field read below inside the
        // directory.
        if (at + central_record_size > end || u32(_data, at) != central_signature)
            fail("damaged central directory at entry " + std::to_string(i));
        Zip_Entry e;
        e.flags = u16(_data, at + 8);
        e.method = u16(_data, at + 10);
        e.crc = u32(_data, at + 16);
        e.compressed_size = u32(_data, at + 20);
        e.size = u32(_data, at + 24);
        const std::size_t name_length = u16(_data, at + 28);
        const std::size_t extra_length = u16(_data, at + 30);
        const std::size_t comment_length = u16(_data, at + 32);
        e.local_header = u32(_data, at + 42);
        // Only the name is checked to fit here; the extra field and comment are skipped, and a
        // span that runs past `end` fails at the next entry's check.
        if (at + central_record_size + name_length > end)
            fail("damaged central directory at entry " + std::to_string(i));
        e.name = _data.substr(at + central_record_size, name_length);
        if (e.compressed_size == 0xFFFFFFFF || e.size == 0xFFFFFFFF || e.local_header == 0xFFFFFFFF)
            fail("ZIP64 entry " + e.name + " is not supported");
        _entries.push_back(std::move(e));
        at += central_record_size + name_length + extra_length + comment_length;
    }
}

// The search is linear in directory order, so with duplicate names the first listed entry wins.
const Zip_Entry* Zip_Reader::find(const std::string& name) const
{
    for (const auto& e : _entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

std::string Zip_Reader::read(const std::string& name) const
{
    const Zip_Entry* e = find(name);
    if (!e)
        throw std::runtime_error(_path.string() + ": no entry " + name);
    return read(*e);
}

std::string Zip_Reader::read(const Zip_Entry& e) const
{
    const auto fail = [&](const std::string& what)
    { throw std::runtime_error(_path.string() + ", entry " + e.name + ": " + what); };
    // Bit 0 of the general-purpose flags marks an encrypted entry.
    if (e.flags & 0x1)
        fail("encrypted entries are not supported");
    // The local header repeats the name and may carry an extra field of another length than the directory's.
    const std::size_t header = e.local_header;
    if (header + local_record_size > _data.size() || u32(_data, header) != local_signature)
        fail("no local header");
    // Data begins after the 30-byte header plus its name length (offset 26) and extra length
    // (offset 28); a header at 0 with a 9-byte name and no extra field gives start 39.
    const std::size_t start = header + local_record_size + u16(_data, header + 26) + u16(_data, header + 28);
    if (start + e.compressed_size > _data.size())
        fail("data beyond the end of the file");

    std::string out;
    if (e.method == 0)
    {
        // A stored entry is copied verbatim, so its two sizes must agree.
        if (e.compressed_size != e.size)
            fail("stored entry whose sizes differ");
        out = _data.substr(start, e.size);
    }
    else if (e.method == 8)
    {
        z_stream stream{};
        // Negative window bits select raw deflate with no zlib header, which is the form zip
        // entries hold.
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            fail("zlib cannot start inflating");
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(_data.data() + start));
        stream.avail_in = e.compressed_size;
        // One spare byte tells an entry longer than its recorded size from an exact one.
        std::string buffer(static_cast<std::size_t>(e.size) + 1, '\0');
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        stream.avail_out = static_cast<uInt>(buffer.size());
        // All input and the whole output buffer are given at once, so this single call with
        // Z_FINISH must reach Z_STREAM_END; output that overruns the buffer stops short of it.
        const int rc = inflate(&stream, Z_FINISH);
        const std::size_t produced = stream.total_out;
        // The message is taken while the stream is still live, before inflateEnd.
        const std::string message = stream.msg ? stream.msg : "code " + std::to_string(rc);
        inflateEnd(&stream);
        if (rc != Z_STREAM_END)
            fail("damaged deflate data (zlib: " + message + ")");
        if (produced != e.size)
            fail("inflated to " + std::to_string(produced) + " bytes, not " + std::to_string(e.size));
        out = buffer.substr(0, produced);
    }
    else
        fail("compression method " + std::to_string(e.method) + " is not supported");

    // crc32(0, Z_NULL, 0) yields zlib's starting value. The CRC of the whole output is compared
    // with the directory's, which also catches damage in stored entries that no size check would
    // see.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(out.data()),
                            static_cast<uInt>(out.size()));
    if (crc != e.crc)
        fail("CRC-32 mismatch");
    return out;
}
} // namespace velmora::test
