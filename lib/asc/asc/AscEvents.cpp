// After the body pass: events left open are closed, video frames and
// transitions derived, false blinks removed from the gaze data, all events
// ordered by start, and the samples packed into one matrix.
#include "asc/AscRawData.h"

#include "text/Types.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

template <class List>
void AppendTo(std::vector<Event*>& all, const List& list)
{
    for (const auto& event : list) all.push_back(event.get());
}

}  // namespace

bool AscRawData::CompareStart(const Event* a, const Event* b)
{
    const auto as = static_cast<std::uint32_t>(a->start);
    const auto bs = static_cast<std::uint32_t>(b->start);
    if (as != bs) return as < bs;
    // A recording block sorts after the events that start on its first
    // sample; two blocks on one sample are equal, so the order stays strict.
    return b->code == kRecordStep && a->code != kRecordStep;
}

bool AscRawData::SortEvents(bool readFromDump)
{
    if (myHeader.softwareName.rfind("Quorvex", 0) == 0 && myAcqPhases.empty())
        return Report(Site::AscNoAcquisitionPhase);

    if (!readFromDump) {
        if (myAcqPhases.empty()) {
            // A block ends at its END line's sample; the last one, when the file ends without
            // one, at its last sample.
            if (!myRecords.empty() && !myRecords.back()->ended)
                myRecords.back()->end = std::max(myRecords.back()->start, static_cast<std::int32_t>(myCurrentSample));
        } else {
            AcqPhase& phase = *myAcqPhases.back();
            if (phase.end <= phase.start) phase.end = static_cast<std::int32_t>(myNbSamples - 1);
            auto close = [&](Event* event) {
                if (event && event->end <= event->start) event->end = phase.end;
            };
            close(myRecords.empty() ? nullptr : myRecords.back().get());
            close(mySequences.empty() ? nullptr : mySequences.back().get());
            close(myDisplayables.empty() ? nullptr : myDisplayables.back().get());
            if (!ProcessFrames()) return Report(Site::AscFramesFailed);
            if (!myTransitions.empty()) {
                for (auto& transition : myTransitions) transition->start = transition->end;
            } else {
                for (const auto& displayable : myDisplayables) myTransitions.push_back(MakeTransition(*displayable));
            }
        }
        RemoveFalseBlinks();
    }

    myAllEvents.clear();
    AppendTo(myAllEvents, mySequences);
    AppendTo(myAllEvents, myDisplayables);
    if (myVideoFrames) AppendTo(myAllEvents, myFrames);
    AppendTo(myAllEvents, myTransitions);
    AppendTo(myAllEvents, myFixSaccLeft);
    AppendTo(myAllEvents, myFixSaccRight);
    AppendTo(myAllEvents, myBlinksLeft);
    AppendTo(myAllEvents, myBlinksRight);
    AppendTo(myAllEvents, myAcqPhases);
    AppendTo(myAllEvents, myRecords);
    // Stable, so that a file read twice gives its events in one order.
    std::stable_sort(myAllEvents.begin(), myAllEvents.end(), CompareStart);
    return true;
}

bool AscRawData::ProcessFrames()
{
    bool marked = false;
    const std::int64_t samples = myNbSamples;
    for (auto& displayable : myDisplayables) {
        Displayable& d = *displayable;
        if (d.code != kDisplayableVideoSound && d.code != kDisplayableVideoNoSound) continue;
        const std::int64_t length = d.frameDuration / myHeader.samplePeriod;
        std::uint16_t played = 0;
        bool first = true;
        const std::int64_t start = std::max<std::int64_t>(d.start, 0);
        const std::int64_t end = std::min<std::int64_t>(d.end, samples);
        for (std::int64_t i = start; i < end; ++i) {
            if (myFrameSteps[static_cast<std::size_t>(i)] == 0) continue;
            mySampleFlags[static_cast<std::size_t>(i)] |= kSampleFrame;
            ++played;
            marked = true;
            // Frames skipped since the previous frame message were shown one
            // frame length apart before this one, as far back as the display's start.
            auto skipped = static_cast<std::uint16_t>(myFrameSteps[static_cast<std::size_t>(i)] - 1);
            for (std::int64_t k = 1; skipped != 0; ++k) {
                const std::int64_t at = i - k * length;
                if (at < start) break;
                mySampleFlags[static_cast<std::size_t>(at)] |= kSampleFrame;
                ++played;
                --skipped;
            }
            if (first) {
                d.frameFirst = skipped;
                first = false;
            }
        }
        d.framePlayed = played;
    }
    if (!marked) return true;
    for (std::uint32_t i = 0; i < myNbSamples; ++i)
        if (mySampleFlags[i] & kSampleFrame) myFrames.push_back(std::make_unique<Frame>(static_cast<std::int32_t>(i)));
    return true;
}

void AscRawData::Interpolate(Slot slot, std::uint32_t a, std::uint32_t b)
{
    const double first = Value(slot, a);
    const double last = Value(slot, b);
    for (std::uint32_t i = a + 1; i < b; ++i)
        Value(slot, i) = first + (last - first) * static_cast<double>(i - a) / static_cast<double>(b - a);
}

void AscRawData::RemoveFalseBlinks()
{
    auto removeFrom = [&](EventList<Blink>& blinks, Slot x, Slot y) {
        auto isFalse = [&](const Blink& b) {
            const auto start = static_cast<std::uint32_t>(b.start);
            const auto end = static_cast<std::uint32_t>(b.end);
            if (end - start > myHeader.falseBlinkSamples) return false;
            // A blink at an edge of the grid has no neighbour there to tell it from a real one.
            if (start == 0 || start > end || end + 1 >= myNbSamples) return false;
            return Value(x, start - 1) != myMissingValue && Value(y, start - 1) != myMissingValue &&
                   Value(x, end + 1) != myMissingValue && Value(y, end + 1) != myMissingValue;
        };
        std::size_t kept = 0;
        for (std::size_t i = 0; i < blinks.size(); ++i) {
            Blink& b = *blinks[i];
            if (isFalse(b)) {
                const auto start = static_cast<std::uint32_t>(b.start);
                const auto end = static_cast<std::uint32_t>(b.end);
                Interpolate(x, start - 1, end + 1);
                Interpolate(y, start - 1, end + 1);
                blinks[i].reset();
            } else {
                blinks[kept++] = std::move(blinks[i]);
            }
        }
        blinks.resize(kept);
    };
    removeFrom(myBlinksLeft, kEyeLx, kEyeLy);
    removeFrom(myBlinksRight, kEyeRx, kEyeRy);

    myBlinkValue = std::fabs(myMissingValue) / -5.0;
    for (const auto* blinks : {&myBlinksLeft, &myBlinksRight}) {
        for (const auto& b : *blinks) {
            if (b->start < 0) continue;
            const std::int64_t end = std::min<std::int64_t>(b->end, std::int64_t{myNbSamples} - 1);
            for (std::int64_t i = b->start; i <= end; ++i) Value(kBlinkSlot, static_cast<std::uint32_t>(i)) = myBlinkValue;
        }
    }
}

bool AscRawData::OrganizeData()
{
    myNbChannels = 0;
    myChannelNames.clear();
    Slot kept[kSlots];
    auto add = [&](const char* name, Slot slot) {
        myChannelNames.emplace_back(name);
        kept[myNbChannels++] = slot;
    };
    if (myHasLeftEye) {
        add("eyeLx", kEyeLx);
        add("eyeLy", kEyeLy);
        if (myPupil) add("eyeLp", kEyeLp);
    }
    if (myHasRightEye) {
        add("eyeRx", kEyeRx);
        add("eyeRy", kEyeRy);
        if (myPupil) add("eyeRp", kEyeRp);
    }
    add("blink", kBlinkSlot);
    if (myNbSamples == 0 || myNbChannels == 0)
        return Report(Site::AscNoSamples);
    if (myData.size() != std::size_t{myNbSamples} * kSlots)
        return Report(Site::AscNoSamples);
    // In place, sample after sample: a value moves only towards the start, never
    // over one still to be read, since the kept slots keep their order. With
    // every slot kept (both eyes and their pupils) the values are already in place.
    double* data = myData.data();
    if (myNbChannels < kSlots)
        for (std::size_t i = 0, to = 0; i < myNbSamples; ++i)
            for (std::uint32_t j = 0; j < myNbChannels; ++j) data[to++] = data[i * kSlots + kept[j]];
    myData.resize(std::size_t{myNbSamples} * myNbChannels);
    return true;
}
