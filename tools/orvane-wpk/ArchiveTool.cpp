/*
 * Command-line front for WPK2 archives: run settles the key (built-in, or a --key given in
 * hexadecimal), then dispatches to pack, list, extract or key. pack lists the directory through
 * ListPackFiles and hands each file to Wpk2Writer. list and extract open the archive with Wpk2File
 * and load its index with Wpk2Archive under that key. extract then vets every entry name, compares
 * each entry's declared size with what its blocks decode to, and lets ExtractFolder check and
 * prepare DIR before ExtractAll writes the files on several threads. Results go to out_, errors
 * through fail to err_, and names shown pass through PrintableName.
 */
#include "ArchiveTool.h"
#include "EntryName.h"
#include "ExtractFolder.h"
#include "PackFolder.h"

#include <kavro/ArchiveKey.h>
#include <kavro/PrintableName.h>
#include <kavro/Wpk2Archive.h>
#include <kavro/Wpk2File.h>
#include <kavro/Wpk2Writer.h>

#include <kavro/SafeFileWriter.h>
#include <kavro/Wpk2Cipher.h>
#include <kavro/Wpk2EntryReader.h>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace Kavro;

namespace
{

// Accepts either letter case; -1 marks a non-hexadecimal character so ParseKey can reject the
// whole text.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Two characters per key byte, high nibble first; on false, bytes before the bad digit are already
// overwritten, but the caller then stops with BadUsage.
bool ParseKey(const std::string& text, Wpk2Key& key)
{
    if (text.size() != key.size() * 2)
        return false;
    for (size_t i = 0; i < key.size(); ++i)
    {
        const int high = HexDigit(text[2 * i]), low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        // For example "A7" gives 10 << 4 | 7 = 0xA7.
        key[i] = uint8_t(high << 4 | low);
    }
    return true;
}

// Phrases follow the archive or entry name in a message; OpenFailed reads errno, so its text
// reflects the last failing system call.
std::string Describe(int code)
{
    switch (code)
    {
    case Wpk2::OpenFailed:
        return std::string("cannot be opened: ") + std::strerror(errno);
    case Wpk2::BadFormat:
        return "is not a WPK2 archive, is damaged, or needs another key";
    case Wpk2::ReadFailed:
        return "is truncated or cannot be read";
    case Wpk2::InflateFailed:
        return "holds a block that does not decompress";
    default:
        // Any other code is shown by its number rather than dropped.
        return "cannot be read (code " + std::to_string(code) + ")";
    }
}

// The bytes the entry's blocks really decode to, counted without keeping them; -1 when they do not decode.
// Its records declare up to 1032 times their stored bytes, so a small archive can claim a huge entry.
int64_t DecodedBytes(const Wpk2File& file, const Wpk2Archive& index, const Wpk2Entry& entry)
{
    // Blocked entries decode 64 KiB at a time, and small ones cost little: only large single pieces are counted.
    if (!entry.onePiece || entry.size <= Wpk2::BlockSize || entry.blocks.size() != 1 ||
        !entry.blocks[0].isCompressed())
    {
        // Every other entry's size is the sum of its records' decoded lengths, taken from the
        // index without reading any data.
        uint64_t total = 0;
        for (const Wpk2BlockRecord& block : entry.blocks)
            total += block.decodedLength;
        return int64_t(total);
    }
    const Wpk2BlockRecord& record = entry.blocks[0];
    // All storedLength bytes are read and decrypted, but inflate is fed only the first
    // packedLength of them.
    std::vector<uint8_t> packed(record.storedLength);
    if (!file.readAt(record.offset, packed.data(), packed.size()) ||
        !Wpk2Cipher(index.key(), index.header().iv).decrypt(packed.data(), packed.size()))
        return -1;
    z_stream stream{};
    // A negative window size selects raw deflate: no zlib header or trailing checksum is expected.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return -1;
    stream.next_in = packed.data();
    stream.avail_in = record.packedLength;
    // Output lands in one BlockSize buffer that each round overwrites, so memory stays at the
    // packed size plus one block, whatever the entry claims.
    std::vector<uint8_t> scratch(Wpk2::BlockSize);
    int result = Z_OK;
    // Z_STREAM_END is the only success; Z_BUF_ERROR (input ran out with fresh output space) or
    // Z_DATA_ERROR ends the loop too and yields -1.
    while (result == Z_OK)
    {
        stream.next_out = scratch.data();
        stream.avail_out = uInt(scratch.size());
        result = inflate(&stream, Z_NO_FLUSH);
    }
    // total_out counts every byte produced over all rounds; an entry declaring 10,000,000 bytes
    // whose stream ends after 3,000,000 returns 3,000,000, which extract refuses.
    const int64_t total = result == Z_STREAM_END ? int64_t(stream.total_out) : -1;
    inflateEnd(&stream);
    return total;
}

// Decodes the entry a block at a time into a file that replaces the target only when it is whole.
// Empty on success, else the message.
std::string ExtractEntry(const Wpk2File& file, const Wpk2Archive& index, const Wpk2Entry& entry,
                         const ExtractFolder& into, const std::string& archive)
{
    std::string error;
    // Missing folders on the way are made here, each opened without following a link.
    const int folder = into.openFolderOf(entry.name, error);
    if (folder < 0)
        return error;
    SafeFileWriter out;
    const size_t slash = entry.name.rfind('/');
    // The file is opened by its last name part inside the folder descriptor; the full path below
    // DIR is only for messages.
    const int opened = out.openIn(folder, slash == std::string::npos ? entry.name : entry.name.substr(slash + 1),
                                  (fs::path(into.shown()) / entry.name).string());
    ::close(folder);
    // The folder descriptor is already closed on both paths, so an early return leaks nothing.
    if (opened < 0)
        return out.error();
    Wpk2EntryReader reader(index, entry, file);
    std::vector<uint8_t> piece(Wpk2::BlockSize);
    // Runs until the declared size is reached; bytes past it are never read.
    for (uint64_t done = 0; done < entry.size;)
    {
        uint64_t copied = 0;
        if (const int result = reader.read(piece.data(), piece.size(), &copied))
            return entry.name + " in " + archive + " " + Describe(result);
        // A read reporting neither an error nor any bytes would otherwise loop for ever, so it
        // counts as truncation.
        if (copied == 0)
            return entry.name + " in " + archive + " " + Describe(Wpk2::ReadFailed);
        if (out.write(piece.data(), copied) < 0)
            return out.error();
        done += copied;
    }
    // Every earlier return leaves the target untouched; only commit replaces it.
    return out.commit() < 0 ? out.error() : std::string();
}

// Entries are extracted on every core: each file waits for its own fsync, so one at a time would spend
// most of the time waiting. After a failure no new entry is started; the first failing entry in index
// order is reported, so the message does not depend on timing, with how many files were written.
std::string ExtractAll(const Wpk2File& file, const Wpk2Archive& index, const ExtractFolder& into,
                       const std::string& archive)
{
    const std::vector<Wpk2Entry>& entries = index.entries();
    // One slot per entry: each worker writes only the slots of the indices it took, so no lock is
    // needed.
    std::vector<std::string> errors(entries.size());
    // next++ is atomic, so each index is handed to exactly one worker.
    std::atomic<size_t> next{0}, written{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        // failed is checked before each new entry; entries already under way on other threads
        // still finish.
        for (size_t i = next++; i < entries.size() && !failed; i = next++)
        {
            errors[i] = ExtractEntry(file, index, entries[i], into, archive);
            if (!errors[i].empty())
                failed = true;
            else
                ++written;
        }
    };
    // hardware_concurrency may report 0, clamped to 1; the upper bound keeps threads at most the
    // entry count, e.g. 8 cores and 3 entries give 3 threads, and no entries give 1.
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, std::max<size_t>(entries.size(), 1));
    std::vector<std::thread> workers;
    // Starts at 1 because the calling thread is itself the last worker.
    for (size_t i = 1; i < threads; ++i)
        workers.emplace_back(work);
    work();
    // Joined before errors and written are read, so every slot and count is final.
    for (std::thread& worker : workers)
        worker.join();
    const auto first = std::find_if(errors.begin(), errors.end(), [](const std::string& e) { return !e.empty(); });
    // Each message names the entry, or a path that holds its name.
    return first == errors.end() ? std::string()
                                 : PrintableName(*first + "; extract stopped with " + std::to_string(written) + " of " +
                                                 CountOf(entries.size(), "file", "files") + " written into " +
                                                 into.shown());
}

// Each temporary file a write cut short had left, and this run removed: a line each on the tool's output.
void SayRemoved(std::ostream& out, const std::vector<RemovedTemporary>& removed)
{
    for (const RemovedTemporary& left : removed)
        out << "removed " << PrintableName(left.name) << ": " << PrintableName(ExplainRemovedTemporary(left)) << "\n";
}

} // namespace

int ArchiveTool::run(std::vector<std::string> args)
{
    // The built-in key is set first so a --key option overrides it.
    key_ = BuildArchiveKey();
    // The --key pairs are removed from anywhere in args before the command word is read.
    if (!takeKeyOption(args))
        return BadUsage;
    if (args.empty())
        return usage(err_, BadUsage);
    if (args[0] == "--help" || args[0] == "-h")
        return usage(out_, Success);
    const std::string& command = args[0];
    // Each command needs exactly its argument count; anything else prints usage to err_.
    if (command == "pack" && args.size() == 3)
        return pack(args[1], args[2]);
    if (command == "list" && args.size() == 2)
        return list(args[1]);
    if (command == "extract" && args.size() == 3)
        return extract(args[1], args[2]);
    if (command == "key" && args.size() == 1)
        return printKey();
    return usage(err_, BadUsage);
}

bool ArchiveTool::takeKeyOption(std::vector<std::string>& args)
{
    for (size_t i = 0; i < args.size(); ++i)
    {
        if (args[i] != "--key")
            continue;
        // A --key that is last, or followed by anything but 64 hex digits, stops the run; a later
        // valid --key overwrites an earlier one.
        if (i + 1 >= args.size() || !ParseKey(args[i + 1], key_))
        {
            err_ << "orvane-wpk: --key needs 64 hexadecimal digits (32 bytes)\n";
            return false;
        }
        // Both the option and its value are erased; --i makes the loop look at index i again,
        // which now holds the next argument. At i == 0 the unsigned wrap and the loop's ++i bring
        // it back to 0.
        args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
        --i;
    }
    return true;
}

int ArchiveTool::usage(std::ostream& to, int exitCode)
{
    to << "usage: orvane-wpk [--key HEX] pack OUT.wpk DIR\n"
            "       orvane-wpk [--key HEX] list IN.wpk\n"
            "       orvane-wpk [--key HEX] extract IN.wpk DIR\n"
            "       orvane-wpk [--key HEX] key\n"
            "       orvane-wpk --help\n"
            "Names are stored relative to DIR, lower-cased, with '/'. Without --key the built-in key is used.\n"
            "pack replaces OUT.wpk only when the whole archive was written; extract replaces files likewise,\n"
            "and refuses, writing nothing, when a name would lead through a link inside DIR.\n";
    return exitCode;
}

int ArchiveTool::fail(const std::string& message)
{
    // Every failure line carries the tool's name; Failed is returned so callers can write return
    // fail(...).
    err_ << "orvane-wpk: " << message << "\n";
    return Failed;
}

int ArchiveTool::pack(const std::string& archive, const fs::path& directory)
{
    std::error_code code;
    // When the status was read but is no folder, code is clear, so ENOTDIR's text is shown.
    if (!fs::is_directory(directory, code))
        return fail(PrintableName(directory.string()) + ": " + (code ? code.message() : std::strerror(ENOTDIR)));
    // Refused before any file is read; the writer checks again when it replaces the target.
    if (fs::exists(archive, code) && !fs::is_regular_file(archive, code))
        return fail("refusing to replace " + PrintableName(archive) + ": not a regular file");
    // Sorted by stored name, so the same directory always packs to the same index.
    PackFiles files;
    if (const std::string error = ListPackFiles(directory, files); !error.empty())
        return fail(error);

    Wpk2Writer writer(key_);
    // Only names, paths and sizes go to the writer; file contents are read when writeFile runs.
    for (const auto& [name, file] : files)
        writer.addFile(name, file.path, file.size);
    std::string error;
    std::vector<RemovedTemporary> removed;
    const bool written = writer.writeFile(archive, &error, &removed);
    // Removed temporaries are reported whether or not the write succeeded, before any failure
    // line.
    SayRemoved(out_, removed);
    // The writer's message holds the paths as they are.
    if (!written)
        return fail(PrintableName(error));
    out_ << "packed " << CountOf(files.size(), "file", "files") << " into " << PrintableName(archive) << "\n";
    return Success;
}

int ArchiveTool::list(const std::string& archive)
{
    Wpk2File file;
    Wpk2Archive index;
    if (!file.open(archive))
        return fail(PrintableName(archive) + " " + Describe(Wpk2::OpenFailed));
    if (const int code = index.load(file, key_))
        return fail(PrintableName(archive) + " " + Describe(code));
    for (const Wpk2Entry& entry : index.entries())
    {
        // Sizes are right-aligned in 10 columns; a one-piece entry shows "whole", any other its
        // block count.
        out_ << std::setw(10) << entry.size << "  "
             << (entry.onePiece ? std::string("whole") : std::to_string(entry.blocks.size()) + " blocks") << "  "
             << PrintableName(entry.name) << "\n";
    }
    return Success;
}

int ArchiveTool::extract(const std::string& archive, const fs::path& directory)
{
    Wpk2File file;
    Wpk2Archive index;
    if (!file.open(archive))
        return fail(PrintableName(archive) + " " + Describe(Wpk2::OpenFailed));
    if (const int code = index.load(file, key_))
        return fail(PrintableName(archive) + " " + Describe(code));
    // All names are vetted before any data is decoded, so a bad name is refused without reading
    // any blocks.
    for (const Wpk2Entry& entry : index.entries())
    {
        if (const std::string fault = EntryNameFault(entry.name); !fault.empty())
            return fail("refusing entry name that " + fault + ": " + PrintableName(entry.name));
    }
    for (const Wpk2Entry& entry : index.entries())
    {
        const int64_t held = DecodedBytes(file, index, entry);
        // For example an entry declaring 1,000,000 bytes whose blocks hold 4,096 is refused, and
        // so is one whose blocks do not decode (-1).
        if (held != int64_t(entry.size))
            return fail("refusing " + PrintableName(entry.name) + " in " + PrintableName(archive) + ": it declares " +
                        std::to_string(entry.size) + " bytes, its blocks " +
                        (held < 0 ? std::string("do not decode") : "hold " + std::to_string(held)));
    }
    // Whatever is in DIR's way is found before anything is written.
    ExtractFolder into(directory);
    // check writes nothing; prepare is the first step that can change the disk.
    if (const std::string error = into.check(index.entries()); !error.empty())
        return fail(PrintableName(error) + "; nothing was written");
    std::vector<RemovedTemporary> removed;
    const std::string prepared = into.prepare(removed);
    // Removed temporaries are listed even when prepare then fails.
    SayRemoved(out_, removed);
    if (!prepared.empty())
        return fail(PrintableName(prepared) + "; nothing was written");
    if (const std::string error = ExtractAll(file, index, into, archive); !error.empty())
        return fail(error);
    out_ << "extracted " << CountOf(index.entries().size(), "file", "files") << " into "
         << PrintableName(directory.string()) << "\n";
    return Success;
}

int ArchiveTool::printKey()
{
    std::ostringstream hex;
    // setw applies to one output only, so it is given for each byte; uppercase, hex and the fill
    // stay set. A byte 0x0a prints "0A".
    for (uint8_t byte : key_)
        hex << std::uppercase << std::hex << std::setw(2) << std::setfill('0') << int(byte);
    out_ << hex.str() << "\n";
    return Success;
}
