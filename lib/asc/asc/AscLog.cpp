#include "asc/AscLog.h"

namespace {

// The log is written in pieces of this size: a file full of anomalies must
// not cost one system call per note.
constexpr std::size_t kLogChunk = 1u << 16;

}  // namespace

void AscLog::EndNote()
{
    buffer_.push_back('\n');
    noted_ = true;
    if (buffer_.size() >= kLogChunk) Flush();
}

void AscLog::AppendNotes(std::string_view notes)
{
    if (notes.empty()) return;
    buffer_.append(notes);
    noted_ = true;
    if (buffer_.size() >= kLogChunk) Flush();
}

void AscLog::Flush()
{
    if (buffer_.empty()) return;
    flushed_ += buffer_.size();
    if (keep_ || hold_) kept_.append(buffer_);
    if (keep_) {
        buffer_.clear();
        return;
    }
    if (!file_ && !path_.empty() && !lost_) file_ = std::make_unique<Platform::OutputFile>(path_, true);
    if (!(file_ && file_->IsOpen() && file_->Write(buffer_.data(), buffer_.size()))) lost_ = true;
    buffer_.clear();
}

void AscLog::Close()
{
    Flush();
    if (file_ && !(file_->IsOpen() && file_->Commit())) lost_ = true;
    file_.reset();
}

void AscLog::Discard()
{
    buffer_.clear();
    file_.reset();
}

std::string AscLog::UsefulInformation() const
{
    return (lost_ ? "Useful information could not be written to " : "Useful information in ") + path_;
}
