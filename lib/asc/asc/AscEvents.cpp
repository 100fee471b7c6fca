// After the body pass: events left open are closed, video frames and
// transitions derived, false blinks removed from the gaze data, all events
// ordered by start, and the samples packed into one matrix.
#include "asc/AscEvents.h"

#include "text/RunContext.h"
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

bool CompareStart(const Event* a, const Event* b)
{
    const auto as = static_cast<std::uint32_t>(a->start);
    const auto bs = static_cast<std::uint32_t>(b->start);
    if (as != bs) return as < bs;
    // A recording block sorts after the events that start on its first
    // sample; two blocks on one sample are equal, so the order stays strict.
    return b->code == kRecordStep && a->code != kRecordStep;
}

bool SortEvents(AscParse& d, bool readFromDump)
{
    if (d.myHeader.softwareName.rfind("Quorvex", 0) == 0 && d.myAcqPhases.empty())
        return d.myContext.Report(Site::AscNoAcquisitionPhase);

    if (!readFromDump) {
        // A block ends at its END line's sample; the last one, when the file ends without one, at
        // its last sample, whether or not the file has acquisition phases.
        if (!d.myRecords.empty() && !d.myRecords.back()->ended)
            d.myRecords.back()->end = std::max(d.myRecords.back()->start, static_cast<std::int32_t>(d.myCurrentSample));
        if (!d.myAcqPhases.empty()) {
            AcqPhase& phase = *d.myAcqPhases.back();
            if (phase.end <= phase.start) phase.end = static_cast<std::int32_t>(d.myNbSamples - 1);
            auto close = [&](Event* event) {
                if (event && event->end <= event->start) event->end = phase.end;
            };
            close(d.mySequences.empty() ? nullptr : d.mySequences.back().get());
            close(d.myDisplayables.empty() ? nullptr : d.myDisplayables.back().get());
            if (!ProcessFrames(d)) return d.myContext.Report(Site::AscFramesFailed);
            if (!d.myTransitions.empty()) {
                for (auto& transition : d.myTransitions) transition->start = transition->end;
            } else {
                for (const auto& displayable : d.myDisplayables)
                    d.myTransitions.push_back(MakeTransition(*displayable));
            }
        }
        RemoveFalseBlinks(d);
    }

    d.myAllEvents.clear();
    AppendTo(d.myAllEvents, d.mySequences);
    AppendTo(d.myAllEvents, d.myDisplayables);
    if (d.myVideoFrames) AppendTo(d.myAllEvents, d.myFrames);
    AppendTo(d.myAllEvents, d.myTransitions);
    AppendTo(d.myAllEvents, d.myFixSaccLeft);
    AppendTo(d.myAllEvents, d.myFixSaccRight);
    AppendTo(d.myAllEvents, d.myBlinksLeft);
    AppendTo(d.myAllEvents, d.myBlinksRight);
    AppendTo(d.myAllEvents, d.myAcqPhases);
    AppendTo(d.myAllEvents, d.myRecords);
    // Stable, so that a file read twice gives its events in one order.
    std::stable_sort(d.myAllEvents.begin(), d.myAllEvents.end(), CompareStart);
    return true;
}

bool ProcessFrames(AscParse& parse)
{
    bool marked = false;
    const std::int64_t samples = parse.myNbSamples;
    for (auto& displayable : parse.myDisplayables) {
        Displayable& d = *displayable;
        if (d.code != kDisplayableVideoSound && d.code != kDisplayableVideoNoSound) continue;
        const std::int64_t length = d.frameDuration / parse.myHeader.samplePeriod;
        std::uint16_t played = 0;
        bool first = true;
        const std::int64_t start = std::max<std::int64_t>(d.start, 0);
        const std::int64_t end = std::min<std::int64_t>(d.end, samples);
        for (std::int64_t i = start; i < end; ++i) {
            if (parse.myFrameSteps[static_cast<std::size_t>(i)] == 0) continue;
            parse.mySampleFlags[static_cast<std::size_t>(i)] |= kSampleFrame;
            ++played;
            marked = true;
            // Frames skipped since the previous frame message were shown one
            // frame length apart before this one, as far back as the display's start.
            auto skipped = static_cast<std::uint16_t>(parse.myFrameSteps[static_cast<std::size_t>(i)] - 1);
            for (std::int64_t k = 1; skipped != 0; ++k) {
                const std::int64_t at = i - k * length;
                if (at < start) break;
                parse.mySampleFlags[static_cast<std::size_t>(at)] |= kSampleFrame;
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
    for (std::uint32_t i = 0; i < parse.myNbSamples; ++i)
        if (parse.mySampleFlags[i] & kSampleFrame)
            parse.myFrames.push_back(std::make_unique<Frame>(static_cast<std::int32_t>(i)));
    return true;
}

void Interpolate(AscParse& d, AscSlot slot, std::uint32_t a, std::uint32_t b)
{
    const double first = d.Value(slot, a);
    const double last = d.Value(slot, b);
    for (std::uint32_t i = a + 1; i < b; ++i)
        d.Value(slot, i) = first + (last - first) * static_cast<double>(i - a) / static_cast<double>(b - a);
}

void RemoveFalseBlinks(AscParse& d)
{
    auto removeFrom = [&](EventList<Blink>& blinks, AscSlot x, AscSlot y) {
        auto isFalse = [&](const Blink& b) {
            const auto start = static_cast<std::uint32_t>(b.start);
            const auto end = static_cast<std::uint32_t>(b.end);
            if (end - start > d.myHeader.falseBlinkSamples) return false;
            // A blink at an edge of the grid has no neighbour there to tell it from a real one.
            if (start == 0 || start > end || end + 1 >= d.myNbSamples) return false;
            return d.Value(x, start - 1) != d.myMissingValue && d.Value(y, start - 1) != d.myMissingValue &&
                   d.Value(x, end + 1) != d.myMissingValue && d.Value(y, end + 1) != d.myMissingValue;
        };
        std::size_t kept = 0;
        for (std::size_t i = 0; i < blinks.size(); ++i) {
            Blink& b = *blinks[i];
            if (isFalse(b)) {
                const auto start = static_cast<std::uint32_t>(b.start);
                const auto end = static_cast<std::uint32_t>(b.end);
                Interpolate(d, x, start - 1, end + 1);
                Interpolate(d, y, start - 1, end + 1);
                blinks[i].reset();
            } else {
                blinks[kept++] = std::move(blinks[i]);
            }
        }
        blinks.resize(kept);
    };
    removeFrom(d.myBlinksLeft, kEyeLx, kEyeLy);
    removeFrom(d.myBlinksRight, kEyeRx, kEyeRy);

    d.myBlinkValue = std::fabs(d.myMissingValue) / -5.0;
    for (const auto* blinks : {&d.myBlinksLeft, &d.myBlinksRight}) {
        for (const auto& b : *blinks) {
            if (b->start < 0) continue;
            const std::int64_t end = std::min<std::int64_t>(b->end, std::int64_t{d.myNbSamples} - 1);
            for (std::int64_t i = b->start; i <= end; ++i)
                d.Value(kBlinkSlot, static_cast<std::uint32_t>(i)) = d.myBlinkValue;
        }
    }
}

bool OrganizeData(AscParse& d)
{
    d.myNbChannels = 0;
    d.myChannelNames.clear();
    AscSlot kept[kSlots];
    auto add = [&](const char* name, AscSlot slot) {
        d.myChannelNames.emplace_back(name);
        kept[d.myNbChannels++] = slot;
    };
    if (d.myHasLeftEye) {
        add("eyeLx", kEyeLx);
        add("eyeLy", kEyeLy);
        if (d.myPupil) add("eyeLp", kEyeLp);
    }
    if (d.myHasRightEye) {
        add("eyeRx", kEyeRx);
        add("eyeRy", kEyeRy);
        if (d.myPupil) add("eyeRp", kEyeRp);
    }
    add("blink", kBlinkSlot);
    if (d.myNbSamples == 0 || d.myNbChannels == 0) return d.myContext.Report(Site::AscNoSamples);
    if (d.myData.size() != std::size_t{d.myNbSamples} * kSlots) return d.myContext.Report(Site::AscNoSamples);
    // In place, sample after sample: a value moves only towards the start, never
    // over one still to be read, since the kept slots keep their order. With
    // every slot kept (both eyes and their pupils) the values are already in place.
    double* data = d.myData.data();
    if (d.myNbChannels < kSlots)
        for (std::size_t i = 0, to = 0; i < d.myNbSamples; ++i)
            for (std::uint32_t j = 0; j < d.myNbChannels; ++j) data[to++] = data[i * kSlots + kept[j]];
    d.myData.resize(std::size_t{d.myNbSamples} * d.myNbChannels);
    return true;
}
