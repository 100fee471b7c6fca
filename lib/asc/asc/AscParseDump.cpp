// The parse dump ("-G"): the reader's state after a complete read, kept
// beside the ASC file so that a later conversion skips the body pass.
// Little-endian, no header; every count is checked against the bytes that
// remain and against the other counts before anything is believed.
#include "asc/AscParseDump.h"

#include "asc/AscEvents.h"
#include "platform/Platform.h"
#include "text/File.h"
#include "text/RunContext.h"
#include "text/TextScan.h"
#include "text/Types.h"

#include <bit>
#include <cstring>
#include <new>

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
    void PutText(const std::string& text)
    {
        Put(static_cast<std::uint32_t>(text.size()));
        bytes.append(text);
    }
    void PutCommon(const Event& e)
    {
        Put(e.code);
        Put(e.start);
        Put(e.end);
        Put(e.fseek);
    }

    // The field operations of DumpFields.
    template <class... T>
    void Values(const T&... values)
    {
        (Put(values), ...);
    }
    void Flag(bool value) { Put(static_cast<std::uint32_t>(value)); }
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
    bool GetCommon(Event& e) { return Get(e.code) && Get(e.start) && Get(e.end) && Get(e.fseek); }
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

void PutExtra(DumpWriter&, const Event&) {}
void PutExtra(DumpWriter& w, const CSequence& s)
{
    w.Put(s.index);
    w.PutText(s.name);
}
void PutExtra(DumpWriter& w, const Displayable& d)
{
    for (std::uint16_t v : {d.frameNb, d.framePlayed, d.frameFirst, d.frameDuration, d.leftRect, d.topRect, d.rightRect,
                            d.bottomRect, d.ending.typeAsked, d.transition})
        w.Put(v);
    w.Put(d.ending.timeout);
    for (std::uint16_t v : {d.ending.nbEvents, d.ending.stopAttribute, d.ending.posX, d.ending.posY}) w.Put(v);
}
void PutExtra(DumpWriter& w, const CTransition& t)
{
    w.Put(t.ending.typeAsked);
    w.Put(t.ending.timeout);
    for (std::uint16_t v : {t.ending.nbEvents, t.ending.stopAttribute, t.ending.posX, t.ending.posY}) w.Put(v);
}
void PutExtra(DumpWriter& w, const FixationSaccade& f)
{
    for (double v : {f.startX, f.startY, f.endX, f.endY}) w.Put(v);
}
void PutExtra(DumpWriter& w, const Message& m)
{
    w.PutText(m.text);
    w.Put(m.offset);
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

bool GetExtra(DumpReader&, Event&)
{
    return true;
}
bool GetExtra(DumpReader& r, CSequence& s)
{
    return r.Get(s.index) && r.GetText(s.name);
}
bool GetExtra(DumpReader& r, Displayable& d)
{
    for (std::uint16_t* v : {&d.frameNb, &d.framePlayed, &d.frameFirst, &d.frameDuration, &d.leftRect, &d.topRect,
                             &d.rightRect, &d.bottomRect, &d.ending.typeAsked, &d.transition})
        if (!r.Get(*v)) return false;
    if (!r.Get(d.ending.timeout)) return false;
    for (std::uint16_t* v : {&d.ending.nbEvents, &d.ending.stopAttribute, &d.ending.posX, &d.ending.posY})
        if (!r.Get(*v)) return false;
    return true;
}
bool GetExtra(DumpReader& r, CTransition& t)
{
    if (!r.Get(t.ending.typeAsked) || !r.Get(t.ending.timeout)) return false;
    for (std::uint16_t* v : {&t.ending.nbEvents, &t.ending.stopAttribute, &t.ending.posX, &t.ending.posY})
        if (!r.Get(*v)) return false;
    return true;
}
bool GetExtra(DumpReader& r, FixationSaccade& f)
{
    for (double* v : {&f.startX, &f.startY, &f.endX, &f.endY})
        if (!r.Get(*v)) return false;
    return true;
}
bool GetExtra(DumpReader& r, Message& m)
{
    return r.GetText(m.text) && r.Get(m.offset);
}

template <class T>
void PutEvents(DumpWriter& w, const EventList<T>& list)
{
    w.Put(static_cast<std::uint32_t>(list.size()));
    for (const auto& e : list) {
        w.PutCommon(*e);
        PutExtra(w, *e);
    }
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
bool GetEvents(DumpReader& r, EventList<T>& list)
{
    std::uint32_t count = 0;
    if (!r.Count(count, kCommonBytes)) return false;
    list.clear();
    list.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        auto e = NewEvent<T>();
        if (!r.GetCommon(*e) || !GetExtra(r, *e)) return false;
        list.push_back(std::move(e));
    }
    return true;
}

template <class T>
void DumpWriter::Events(const EventList<T>& list)
{
    PutEvents(*this, list);
}

template <class T>
void DumpReader::Events(EventList<T>& list)
{
    ok_ = ok_ && GetEvents(*this, list);
}

// The layout of the dumps written now; a dump of another layout is made again.
constexpr std::uint32_t kDumpLayout = 3;  // 2: the messages follow the triggers; 3: with their offsets

// What a dump was made from: the layout it has, the source as it was (its size and modification
// time) and the options that shape the reader's state (pupil channels, false blinks, video frames).
struct DumpSource {
    std::uint32_t layout = kDumpLayout;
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

// The fields of a dump's source, in their order at its start.
template <class Io, class Source>
void SourceFields(Io& io, Source& source)
{
    io.Values(source.layout, source.size, source.modified, source.pupil, source.falseBlinkSamples, source.videoFrames);
}

// The fields of a dump after its source, in their order in the file: the one description of the
// layout, which the writer and the reader both follow.
template <class Io, class Parse>
void DumpFields(Io& io, Parse& d)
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
    DumpFields(w, d);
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

    bool loaded = false;
    const bool allocated = TryAllocate([&] {
        DumpReader r(bytes);
        DumpSource source;
        // A dump of another state of the source, or made with other options, is not this file's.
        SourceFields(r, source);
        if (!r.Ok() || !(source == SourceOf(d))) return;
        DumpFields(r, d);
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
    return true;
}
