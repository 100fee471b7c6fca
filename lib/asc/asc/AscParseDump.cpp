// The parse dump ("-G"): the reader's state after a complete read, kept
// beside the ASC file so that a later conversion skips the body pass.
// Little-endian, no header; every count is checked against the bytes that
// remain and against the other counts before anything is believed.
#include "text/DerivedNames.h"
#include "asc/AscRawData.h"

#include "text/File.h"
#include "platform/Platform.h"
#include "text/RunSettings.h"
#include "text/TextScan.h"
#include "text/Types.h"

#include <bit>
#include <cstring>
#include <new>

namespace {

// The dump of the source: where the converter puts it (with -h, in that folder), else beside the source.
std::string DumpFileOf(const RunSettings& settings)
{
    return settings.dumpFile.empty() ? DumpPath(settings.ascSourceFile) : settings.dumpFile;
}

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

private:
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
    return r.GetText(m.text);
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

// The layout of the dumps written now; a dump of another layout is made again.
constexpr std::uint32_t kDumpLayout = 2;  // 2: the messages follow the triggers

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

DumpSource SourceOf(const RunSettings& settings, const AscHeader& header)
{
    DumpSource source;
    Platform::Status(settings.ascSourceFile, &source.size);
    Platform::ModifiedTime(settings.ascSourceFile, source.modified);
    source.pupil = settings.pupilSize;
    source.falseBlinkSamples = header.falseBlinkSamples;
    source.videoFrames = settings.videoFrames;
    return source;
}

void PutSource(DumpWriter& w, const DumpSource& source)
{
    w.Put(source.layout);
    w.Put(source.size);
    w.Put(source.modified);
    w.Put(source.pupil);
    w.Put(source.falseBlinkSamples);
    w.Put(source.videoFrames);
}

bool GetSource(DumpReader& r, DumpSource& source)
{
    return r.Get(source.layout) && r.Get(source.size) && r.Get(source.modified) && r.Get(source.pupil) && r.Get(source.falseBlinkSamples) &&
           r.Get(source.videoFrames);
}

}  // namespace

std::string AscRawData::DumpIdentity(const RunSettings& settings) const
{
    DumpWriter w;
    PutSource(w, SourceOf(settings, myHeader));
    return w.bytes;
}

bool AscRawData::WriteDump(const RunSettings& settings)
{
    if (!settings.debugDump) return true;
    DumpWriter w;
    w.bytes = DumpIdentity(settings);
    w.Put(myMissingValue);
    w.Put(myBlinkValue);
    w.Put(myCurrentLine);
    w.PutList(myLineOffsets);
    w.PutList(mySampleFlags);
    w.PutList(myFrameSteps);
    w.PutList(myTriggerValues);
    w.Put(static_cast<std::uint32_t>(myHasLeftEye));
    w.Put(static_cast<std::uint32_t>(myHasRightEye));
    w.PutList(myData);
    PutEvents(w, mySequences);
    PutEvents(w, myDisplayables);
    PutEvents(w, myFrames);
    PutEvents(w, myTransitions);
    PutEvents(w, myFixSaccLeft);
    PutEvents(w, myFixSaccRight);
    PutEvents(w, myBlinksLeft);
    PutEvents(w, myBlinksRight);
    PutEvents(w, myAcqPhases);
    PutEvents(w, myRecords);
    PutEvents(w, myTriggers);
    PutEvents(w, myMessages);
    w.Put(myStartTime);
    w.Put(myEndTime);
    w.Put(myNbSamples);
    w.Put(myNbChannels);
    w.Put(static_cast<std::uint32_t>(myChannelNames.size()));
    for (const auto& name : myChannelNames) w.PutText(name);
    return Lumeva::File::Write(w.bytes.size(), DumpFileOf(settings), w.bytes.data());
}

bool AscRawData::ReadDump(const RunSettings& settings)
{
    if (!settings.debugDump) return false;
    const std::string path = DumpFileOf(settings);
    std::string bytes;
    if (Lumeva::Load(path, bytes) != Lumeva::LoadResult::Done) return false;

    // What the header pass set is kept aside, to come back when the dump is refused.
    const double missing = myMissingValue;
    const double blinkValue = myBlinkValue;
    const std::uint32_t currentLine = myCurrentLine;
    const std::uint32_t startTime = myStartTime;
    const std::uint32_t endTime = myEndTime;
    std::vector<std::uint32_t> offsets;
    offsets.swap(myLineOffsets);

    bool loaded = false;
    const bool allocated = TryAllocate([&] {
        DumpReader r(bytes);
        std::uint32_t left = 0, right = 0, names = 0;
        DumpSource source;
        // A dump of another state of the source, or made with other options, is not this file's.
        loaded = GetSource(r, source) && source == SourceOf(settings, myHeader) && r.Get(myMissingValue) && r.Get(myBlinkValue) && r.Get(myCurrentLine) && r.GetList(myLineOffsets) &&
                 r.GetList(mySampleFlags) && r.GetList(myFrameSteps) && r.GetList(myTriggerValues) && r.Get(left) &&
                 r.Get(right) && r.GetList(myData) && GetEvents(r, mySequences) && GetEvents(r, myDisplayables) &&
                 GetEvents(r, myFrames) && GetEvents(r, myTransitions) && GetEvents(r, myFixSaccLeft) &&
                 GetEvents(r, myFixSaccRight) && GetEvents(r, myBlinksLeft) && GetEvents(r, myBlinksRight) &&
                 GetEvents(r, myAcqPhases) && GetEvents(r, myRecords) && GetEvents(r, myTriggers) && GetEvents(r, myMessages) &&
                 r.Get(myStartTime) && r.Get(myEndTime) && r.Get(myNbSamples) && r.Get(myNbChannels) &&
                 r.Count(names, 4);
        if (loaded) {
            myChannelNames.assign(names, std::string());
            for (auto& name : myChannelNames) loaded = loaded && r.GetText(name);
        }
        myHasLeftEye = left != 0;
        myHasRightEye = right != 0;
        // The counts must agree with each other and the file must end with the last name.
        loaded = loaded && r.AtEnd() && left <= 1 && right <= 1 && myNbSamples != 0 && myNbChannels != 0 &&
                 mySampleFlags.size() == myNbSamples && myFrameSteps.size() == myNbSamples &&
                 myTriggerValues.size() == myNbSamples &&
                 myData.size() == std::uint64_t{myNbSamples} * myNbChannels && names == myNbChannels &&
                 myCurrentLine <= myLineOffsets.size() && OnGrid(mySequences, myNbSamples) &&
                 OnGrid(myDisplayables, myNbSamples) && OnGrid(myFrames, myNbSamples) &&
                 OnGrid(myTransitions, myNbSamples) && OnGrid(myFixSaccLeft, myNbSamples) &&
                 OnGrid(myFixSaccRight, myNbSamples) && OnGrid(myBlinksLeft, myNbSamples) &&
                 OnGrid(myBlinksRight, myNbSamples) && OnGrid(myAcqPhases, myNbSamples) &&
                 OnGrid(myRecords, myNbSamples) && OnGrid(myTriggers, myNbSamples) &&
                 OnGrid(myMessages, myNbSamples);
    });
    if (!allocated || !loaded) {
        Report(Site::AscParseDumpUnusable, path);
        ClearEvents();
        SampleValues().swap(myData);
        mySampleFlags.clear();
        myFrameSteps.clear();
        myTriggerValues.clear();
        myChannelNames.clear();
        myHasLeftEye = myHasRightEye = false;
        myNbSamples = myNbChannels = 0;
        myMissingValue = missing;
        myBlinkValue = blinkValue;
        myCurrentLine = currentLine;
        myStartTime = startTime;
        myEndTime = endTime;
        myLineOffsets.swap(offsets);
        return false;
    }
    SortEvents(true);
    return true;
}
