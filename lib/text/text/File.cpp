#include "text/File.h"
#include "text/TextScan.h"

#include "platform/Platform.h"
#include "text/Types.h"

namespace Lumeva {

File::~File()
{
    Platform::Close(handle);
}

bool File::Read(RunContext& context, const std::string& path, void* buffer, std::uint64_t capacity)
{
    std::uint64_t size = 0;
    const LoadResult sized = LoadSize(path, size);
    if (sized == LoadResult::Missing) return context.Report(Site::FileReadMissing, path);
    if (sized != LoadResult::Done) return context.Report(Site::FileReadUnopened, path);
    // The buffer bounds the transfer: a file that grew past what the caller
    // sized for is a short read, never an overrun.
    const LoadResult result = LoadBytes(path, buffer, size < capacity ? size : capacity);
    if (result == LoadResult::Unopened) return context.Report(Site::FileReadUnopened, path);
    return result == LoadResult::Done && size <= capacity;
}

namespace {

// The whole file at path into text, with the reports of File::ReadInString.
template <class Text>
bool ReadWhole(RunContext& context, const std::string& path, Text& text)
{
    // A path that names a file too large to hold (a data file given as a
    // text file, say) is a report, not an abort.
    switch (Load(path, text)) {
    case LoadResult::Done: return !TextScan::RefuseWideText(context, std::string_view(text.data(), text.size()), path);
    case LoadResult::Missing: return context.Report(Site::FileReadInStringMissing, path);
    case LoadResult::TooLarge: text.clear(); return context.Report(Site::FileReadInStringTooLarge, path);
    case LoadResult::Unopened: return context.Report(Site::FileReadUnopened, path);
    case LoadResult::Short: return false;
    }
    return false;
}

}  // namespace

bool File::ReadInString(RunContext& context, const std::string& path, std::string& text)
{
    return ReadWhole(context, path, text);
}

bool File::ReadInBytes(RunContext& context, const std::string& path, TextBytes& text)
{
    return ReadWhole(context, path, text);
}

bool File::Write(RunContext& context, std::uint64_t count, const std::string& path, const void* bytes)
{
    // The file appears under its name only once complete: a short write, a failed flush or
    // rename leaves the older file (or none) and returns false without a report.
    FileWriter writer(context, path);
    return writer.IsOpen() &&
           writer.Append(std::string_view(static_cast<const char*>(bytes), static_cast<std::size_t>(count))) &&
           writer.Commit();
}

namespace {
// What a writer holds before it hands it to the system: few calls, little memory.
constexpr std::size_t kWriterHeld = 1 << 20;
}  // namespace

FileWriter::FileWriter(RunContext& context, const std::string& path)
    : file_(std::make_unique<Platform::OutputFile>(path))
{
    if (!file_->IsOpen()) context.Report(Site::FileWriteUnopened, path);
}

FileWriter::~FileWriter() = default;

bool FileWriter::IsOpen() const
{
    return file_->IsOpen();
}

bool FileWriter::Flush()
{
    if (!held_.empty() && !failed_) failed_ = !file_->Write(held_.data(), held_.size());
    held_.clear();
    return !failed_;
}

bool FileWriter::Append(std::string_view bytes)
{
    if (failed_ || !file_->IsOpen()) return false;
    if (held_.size() + bytes.size() > kWriterHeld && !Flush()) return false;
    // A piece as large as what is held goes to the system as it is, without a copy.
    if (bytes.size() >= kWriterHeld) {
        failed_ = !file_->Write(bytes.data(), bytes.size());
        return !failed_;
    }
    held_.append(bytes);
    return true;
}

bool FileWriter::Commit()
{
    return file_->IsOpen() && Flush() && file_->Commit();
}

bool File::Mkdir(RunContext& context, const std::string& path)
{
    if (Platform::Status(path)) return true;
    if (Platform::MakeDirectory(path) != Platform::MkdirResult::Failed) return true;
    // The report names the system's cause, so that a refused permission is not read as a name taken.
    return context.Report(Site::FileMkdirFailed, {Platform::ErrorName(errno)}, path);
}

bool File::Remove(RunContext& context, const std::string& path)
{
    if (!Platform::Status(path)) return true;
    if (!Platform::RemoveFile(path)) return context.Report(Site::FileRemoveFailed, path);
    return true;
}

bool File::OpenSequential(RunContext& context, const std::string& path)
{
    Platform::Close(handle);
    handle = Platform::OpenRead(path);
    if (handle == -1) return context.Report(Site::FileNotCreated, path);
    return true;
}

bool File::ReadNext(void* buffer, std::uint64_t count)
{
    return handle != -1 && Platform::ReadAll(handle, buffer, count) == count;
}

LoadResult LoadSize(const std::string& path, std::uint64_t& size)
{
    size = 0;
    if (!Platform::Status(path, &size)) return LoadResult::Missing;
    // A folder, a FIFO or a device is no file to read: never sized, never opened.
    if (!Platform::IsRegularFile(path)) {
        size = 0;
        return LoadResult::Unopened;
    }
    return LoadResult::Done;
}

LoadResult LoadBytes(const std::string& path, void* buffer, std::uint64_t count)
{
    const int handle = Platform::OpenRead(path);
    if (handle == -1) return LoadResult::Unopened;
    const bool complete = Platform::ReadAll(handle, buffer, count) == count;
    Platform::Close(handle);
    return complete ? LoadResult::Done : LoadResult::Short;
}

bool ReportReadVector(RunContext& context, LoadResult result, const std::string& path)
{
    switch (result) {
    case LoadResult::Missing: return context.Report(Site::FileMissing, path);
    case LoadResult::TooLarge: return context.Report(Site::FileTooLarge, path);
    case LoadResult::Unopened: return context.Report(Site::FileNotCreated, path);
    default: return false;
    }
}

}  // namespace Lumeva
