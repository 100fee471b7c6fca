// The log of one ASC conversion: the anomalies the reader met, one note a line, beside the MAT
// file and named after it. It is made with its first note, so that a conversion without notes
// leaves none, written under a temporary name, and takes its own name when it is closed, so that
// the log under that name is always a whole one.
#pragma once

#include "platform/Platform.h"

#include <memory>
#include <string>
#include <string_view>

class AscLog {
public:
    // A log at path; with an empty path there is none, and its notes are lost (Lost()).
    explicit AscLog(std::string path = {}) : path_(std::move(path)) {}
    ~AscLog() { Close(); }
    AscLog(const AscLog&) = delete;
    AscLog& operator=(const AscLog&) = delete;

    // Appends a piece of the note being written; EndNote ends it. In pieces, so that a file full
    // of anomalies costs no text made per note.
    void Append(std::string_view text) { buffer_.append(text); }
    // Ends the note with its line end; noted is then true.
    void EndNote();
    // Writes the notes held back so far to the file.
    void Flush();
    // Writes the last notes and puts the log in place under its name.
    void Close();
    // Drops the log unwritten, for a run refused before it wrote anything.
    void Discard();
    // Holds the notes for the caller instead of writing them (a reader called from a library
    // that has no folder of results): no file is made, and Kept() gives them.
    void Keep() { keep_ = true; }
    bool Keeps() const { return keep_; }
    // The notes held, one a line.
    const std::string& Kept() const { return kept_; }
    // Holds a copy of every note besides writing it (the parse dump keeps the notes of the body):
    // Kept() gives them. Asked before the first note.
    void Hold() { hold_ = true; }
    // The bytes of the notes made so far.
    std::size_t Size() const { return flushed_ + buffer_.size(); }
    // Appends whole notes, each ended by its line end, as made by an earlier parse of the same file.
    void AppendNotes(std::string_view notes);

    const std::string& Path() const { return path_; }
    // A note was made.
    bool Noted() const { return noted_; }
    // A write or the rename failed: the log is not under its name.
    bool Lost() const { return lost_; }
    // "Useful information in " and the log's name, or, when the log could not be written, the
    // words that say so before its name.
    std::string UsefulInformation() const;

private:
    std::string path_;
    std::unique_ptr<Platform::OutputFile> file_;
    std::string buffer_;
    bool noted_ = false;
    bool lost_ = false;
    bool keep_ = false;
    bool hold_ = false;
    std::size_t flushed_ = 0;  // the bytes of the notes flushed
    std::string kept_;
};
