// The parse dump ("-G"): the reader's state after a complete read, and the notes it made, kept
// beside the ASC file so that a later conversion skips the body pass and gives what it gave.
// Little-endian, no header; every count is checked against the bytes that
// remain and against the other counts before anything is believed.
#include "asc/AscParseDump.h"

#include "asc/AscEvents.h"
#include "platform/Platform.h"
#include "text/File.h"
#include "text/RunContext.h"
#include "text/TextScan.h"
#include "text/Types.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

namespace {

class DumpWriter {
public:
    template <class T>
    void Put(T value)
    {
        std::uint64_t bits = 0;
        if constexpr (std::is_same_v<T, double>)
            bits = std::bit_cast<std::uint64_t>(value);
        else
            bits = static_cast<std::uint64_t>(value);
        for (std::size_t i = 0; i < sizeof(T); ++i) bytes.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    }
    template <class List>
    void PutList(const List& values)
    {
        Put(static_cast<std::uint32_t>(values.size()));
        for (const auto& v : values) Put(v);
    }
    void PutText(std::string_view text)
    {
        Put(static_cast<std::uint32_t>(text.size()));
        bytes.append(text);
    }

    // The field operations of DumpFields.
    template <class... T>
    void Values(const T&... values)
    {
        (Put(values), ...);
    }
    void Flag(bool value) { Put(static_cast<std::uint32_t>(value)); }
    void Text(std::string_view text) { PutText(text); }
    template <class Values>
    void List(const Values& values)
    {
        PutList(values);
    }
    template <class T>
    void Events(const EventList<T>& list);
    void Texts(const std::vector<std::string>& texts)
    {
        Put(static_cast<std::uint32_t>(texts.size()));
        for (const auto& text : texts) PutText(text);
    }

    std::string bytes;
};

class DumpReader {
public:
    explicit DumpReader(std::string_view bytes) : bytes_(bytes) {}

    template <class T>
    bool Get(T& value)
    {
        if (bytes_.size() - at_ < sizeof(T)) return false;
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            bits |= std::uint64_t{static_cast<unsigned char>(bytes_[at_ + i])} << (8 * i);
        at_ += sizeof(T);
        if constexpr (std::is_same_v<T, double>)
            value = std::bit_cast<double>(bits);
        else
            value = static_cast<T>(bits);
        return true;
    }
    // A count of items of the given size that the remaining bytes can hold.
    bool Count(std::uint32_t& count, std::size_t itemSize)
    {
        return Get(count) && std::uint64_t{count} * itemSize <= bytes_.size() - at_;
    }
    template <class List>
    bool GetList(List& values)
    {
        std::uint32_t count = 0;
        if (!Count(count, sizeof(typename List::value_type))) return false;
        values.resize(count);
        for (auto& v : values)
            if (!Get(v)) return false;
        return true;
    }
    bool GetText(std::string& text)
    {
        std::uint32_t length = 0;
        if (!Count(length, 1)) return false;
        text.assign(bytes_.substr(at_, length));
        at_ += length;
        return true;
    }
    bool AtEnd() const { return at_ == bytes_.size(); }

    // The field operations of DumpFields: each reads nothing once one has failed, so that the
    // reading stops at the first field the bytes do not hold.
    template <class... T>
    void Values(T&... values)
    {
        ((ok_ = ok_ && Get(values)), ...);
    }
    // A yes or no, written as 0 or 1: any other number is no dump of this program.
    void Flag(bool& value)
    {
        std::uint32_t number = 0;
        ok_ = ok_ && Get(number) && number <= 1;
        value = number != 0;
    }
    void Text(std::string& text) { ok_ = ok_ && GetText(text); }
    template <class Values>
    void List(Values& values)
    {
        ok_ = ok_ && GetList(values);
    }
    template <class T>
    void Events(EventList<T>& list);
    void Texts(std::vector<std::string>& texts)
    {
        std::uint32_t count = 0;
        ok_ = ok_ && Count(count, 4);
        if (!ok_) return;
        texts.assign(count, std::string());
        for (auto& text : texts) ok_ = ok_ && GetText(text);
    }
    // True while every field was read.
    bool Ok() const { return ok_; }

private:
    bool ok_ = true;
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// What a display waited for and how its wait ended, as a display and its transition hold it.
template <class Io, class Ending>
void EndingFields(Io& io, Ending& e)
{
    io.Values(e.typeAsked, e.timeout, e.nbEvents, e.stopAttribute, e.posX, e.posY);
}

// Every field of an event (const for the writer), in its order in the dump: the one list of what
// an event of each kind holds, which the writer and the reader both follow. A field of the class
// left out of its list is what a run from the dump would write empty: the test of every ASC
// fixture run twice, from the parse and from its dump, finds it. A kind not named here stops the
// build, so that a new kind of event says what of it the dump keeps.
template <class Io, class E>
void EventFields(Io& io, E& e)
{
    using Kind = std::remove_const_t<E>;
    io.Values(e.code, e.start, e.end, e.fseek);
    if constexpr (std::is_same_v<Kind, Record>) {
        io.Flag(e.ended);
    } else if constexpr (std::is_same_v<Kind, Message>) {
        io.Text(e.text);
        io.Values(e.offset);
    } else if constexpr (std::is_same_v<Kind, FixationSaccade>) {
        io.Values(e.startX, e.startY, e.endX, e.endY);
    } else if constexpr (std::is_same_v<Kind, CSequence>) {
        io.Values(e.index);
        io.Text(e.name);
    } else if constexpr (std::is_same_v<Kind, Displayable>) {
        io.Values(e.frameNb, e.framePlayed, e.frameFirst, e.frameDuration, e.leftRect, e.topRect, e.rightRect,
                  e.bottomRect, e.transition);
        EndingFields(io, e.ending);
        io.Text(e.name);
        io.Text(e.relativePath);
        io.Text(e.transitionName);
    } else if constexpr (std::is_same_v<Kind, CTransition>) {
        EndingFields(io, e.ending);
        io.Text(e.name);
    } else {
        static_assert(std::is_same_v<Kind, Trigger> || std::is_same_v<Kind, Blink> || std::is_same_v<Kind, Frame> ||
                          std::is_same_v<Kind, AcqPhase>,
                      "a kind of event whose fields the dump does not list");
    }
}

// The smallest record of each kind, to bound a count by the bytes left.
constexpr std::size_t kCommonBytes = 2 + 4 + 4 + 4;

template <class T>
std::unique_ptr<T> NewEvent()
{
    if constexpr (std::is_same_v<T, CSequence>)
        return std::make_unique<CSequence>(0, 0, std::string());
    else if constexpr (std::is_same_v<T, Displayable> || std::is_same_v<T, CTransition>)
        return std::make_unique<T>();
    else if constexpr (std::is_same_v<T, FixationSaccade>)
        return std::make_unique<FixationSaccade>(0, 0, 0, 0.0, 0.0, 0.0, 0.0);
    else if constexpr (std::is_same_v<T, Blink>)
        return std::make_unique<Blink>(0, 0, 0);
    else if constexpr (std::is_same_v<T, AcqPhase> || std::is_same_v<T, Trigger>)
        return std::make_unique<T>(0, 0);
    else if constexpr (std::is_same_v<T, Message>)
        return std::make_unique<Message>(0, std::string());
    else
        return std::make_unique<T>(0);
}

// Every event of a dump lies on its grid; anything else is a dump of another file or a damaged one.
template <class T>
bool OnGrid(const EventList<T>& list, std::uint32_t samples)
{
    for (const auto& e : list)
        if (e->start < 0 || e->end < 0 || static_cast<std::uint32_t>(e->start) >= samples ||
            static_cast<std::uint32_t>(e->end) >= samples)
            return false;
    return true;
}

template <class T>
void DumpWriter::Events(const EventList<T>& list)
{
    Put(static_cast<std::uint32_t>(list.size()));
    for (const auto& e : list) EventFields(*this, std::as_const(*e));
}

template <class T>
void DumpReader::Events(EventList<T>& list)
{
    std::uint32_t count = 0;
    ok_ = ok_ && Count(count, kCommonBytes);
    if (!ok_) return;
    list.clear();
    list.reserve(count);
    for (std::uint32_t i = 0; ok_ && i < count; ++i) {
        auto e = NewEvent<T>();
        EventFields(*this, *e);
        list.push_back(std::move(e));
    }
}

// The layout of the dumps written now; a dump of another layout is made again.
// 2: the messages follow the triggers; 3: with their offsets; 4: every field of every event, the
// version that wrote it, and the notes of the parse after its header.
constexpr std::uint32_t kDumpLayout = 4;

// The version of the reader that writes the dumps: a dump made by another version is made again,
// as the parse it holds may not be the one this version would make.
constexpr std::string_view kDumpVersion = OMBRIX_VERSION;

// What a dump was made from: the layout it has and the version that wrote it, the source as it
// was (its size and modification time) and the options that shape the reader's state (pupil
// channels, false blinks, video frames).
struct DumpSource {
    std::uint32_t layout = kDumpLayout;
    std::string version{kDumpVersion};
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::uint32_t pupil = 0;
    std::uint32_t falseBlinkSamples = 0;
    std::uint32_t videoFrames = 0;

    bool operator==(const DumpSource&) const = default;
};

DumpSource SourceOf(const AscParse& parse)
{
    DumpSource source;
    Platform::Status(parse.myFileName, &source.size);
    Platform::ModifiedTime(parse.myFileName, source.modified);
    source.pupil = parse.myPupil;
    source.falseBlinkSamples = parse.myHeader.falseBlinkSamples;
    source.videoFrames = parse.myVideoFrames;
    return source;
}

// The fields of a dump's source, in their order at its start: the layout first, so that a dump of
// any other layout is told apart by it.
template <class Io, class Source>
void SourceFields(Io& io, Source& source)
{
    io.Values(source.layout);
    io.Text(source.version);
    io.Values(source.size, source.modified, source.pupil, source.falseBlinkSamples, source.videoFrames);
}

// The fields of a dump after its source, in their order in the file: the one description of the
// layout, which the writer and the reader both follow. What the header pass makes is not in it: a
// run from the dump makes it again. notes are the log's notes after the header's.
template <class Io, class Parse, class Notes>
void DumpFields(Io& io, Parse& d, Notes& notes)
{
    io.Values(d.myMissingValue, d.myBlinkValue, d.myCurrentLine);
    io.List(d.myLineOffsets);
    io.List(d.mySampleFlags);
    io.List(d.myFrameSteps);
    io.List(d.myTriggerValues);
    io.Flag(d.myHasLeftEye);
    io.Flag(d.myHasRightEye);
    io.List(d.myData);
    io.Events(d.mySequences);
    io.Events(d.myDisplayables);
    io.Events(d.myFrames);
    io.Events(d.myTransitions);
    io.Events(d.myFixSaccLeft);
    io.Events(d.myFixSaccRight);
    io.Events(d.myBlinksLeft);
    io.Events(d.myBlinksRight);
    io.Events(d.myAcqPhases);
    io.Events(d.myRecords);
    io.Events(d.myTriggers);
    io.Events(d.myMessages);
    io.Values(d.myStartTime, d.myEndTime, d.myNbSamples, d.myNbChannels);
    io.Texts(d.myChannelNames);
    io.Text(notes);
}

}  // namespace

std::string DumpIdentity(const AscParse& d)
{
    DumpWriter w;
    const DumpSource source = SourceOf(d);
    SourceFields(w, source);
    return w.bytes;
}

bool WriteDump(RunContext& context, const AscParse& d, const std::string& path)
{
    DumpWriter w;
    w.bytes = DumpIdentity(d);
    // The notes the body pass and the steps after it made: a run from the dump makes the header's again.
    const std::string& held = d.myLog.Kept();
    const std::string_view notes = std::string_view(held).substr(std::min(d.myHeaderNotes, held.size()));
    DumpFields(w, d, notes);
    return Lumeva::File::Write(context, w.bytes.size(), path, w.bytes.data());
}

bool ReadDump(AscParse& d, const std::string& path)
{
    std::string bytes;
    if (Lumeva::Load(path, bytes) != Lumeva::LoadResult::Done) return false;

    // What the header pass set is kept aside, to come back when the dump is refused.
    const double missing = d.myMissingValue;
    const double blinkValue = d.myBlinkValue;
    const std::uint32_t currentLine = d.myCurrentLine;
    const std::uint32_t startTime = d.myStartTime;
    const std::uint32_t endTime = d.myEndTime;
    std::vector<std::uint32_t> offsets;
    offsets.swap(d.myLineOffsets);

    std::string notes;
    bool loaded = false;
    const bool allocated = TryAllocate([&] {
        DumpReader r(bytes);
        DumpSource source;
        // A dump of another state of the source, or made with other options, is not this file's.
        SourceFields(r, source);
        if (!r.Ok() || !(source == SourceOf(d))) return;
        DumpFields(r, d, notes);
        // The counts must agree with each other and the file must end with the last name.
        loaded = r.Ok() && r.AtEnd() && d.myNbSamples != 0 && d.myNbChannels != 0 &&
                 d.mySampleFlags.size() == d.myNbSamples && d.myFrameSteps.size() == d.myNbSamples &&
                 d.myTriggerValues.size() == d.myNbSamples &&
                 d.myData.size() == std::uint64_t{d.myNbSamples} * d.myNbChannels &&
                 d.myChannelNames.size() == d.myNbChannels && d.myCurrentLine <= d.myLineOffsets.size() &&
                 OnGrid(d.mySequences, d.myNbSamples) && OnGrid(d.myDisplayables, d.myNbSamples) &&
                 OnGrid(d.myFrames, d.myNbSamples) && OnGrid(d.myTransitions, d.myNbSamples) &&
                 OnGrid(d.myFixSaccLeft, d.myNbSamples) && OnGrid(d.myFixSaccRight, d.myNbSamples) &&
                 OnGrid(d.myBlinksLeft, d.myNbSamples) && OnGrid(d.myBlinksRight, d.myNbSamples) &&
                 OnGrid(d.myAcqPhases, d.myNbSamples) && OnGrid(d.myRecords, d.myNbSamples) &&
                 OnGrid(d.myTriggers, d.myNbSamples) && OnGrid(d.myMessages, d.myNbSamples);
    });
    if (!allocated || !loaded) {
        d.myContext.Report(Site::AscParseDumpUnusable, path);
        d.ClearEvents();
        SampleValues().swap(d.myData);
        d.mySampleFlags.clear();
        d.myFrameSteps.clear();
        d.myTriggerValues.clear();
        d.myChannelNames.clear();
        d.myHasLeftEye = d.myHasRightEye = false;
        d.myNbSamples = d.myNbChannels = 0;
        d.myMissingValue = missing;
        d.myBlinkValue = blinkValue;
        d.myCurrentLine = currentLine;
        d.myStartTime = startTime;
        d.myEndTime = endTime;
        d.myLineOffsets.swap(offsets);
        return false;
    }
    SortEvents(d, true);
    // The log says what the parse said, after what the header pass said again.
    d.myLog.AppendNotes(notes);
    return true;
}
