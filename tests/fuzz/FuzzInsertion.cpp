// The EVENT_STIM insertion on a small study: the input is the event-stimulation
// file, the clean file, the synchronisation marker file, its stimulation log,
// the marker file of the recording after rejection, the reference trigger, the
// synchronisation recording's header and the recording's sampling interval and
// samples ("INTERVAL SAMPLES"): two rates and a recording's end reach the pairing.
#include "FuzzSupport.h"
#include "brainvision/BrainampVmrk.h"
#include "insertion/EventStimInsertion.h"
#include "text/Paths.h"
#include "text/RunContext.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto parts = fuzz::Parts(data, size);
    parts.resize(8);
    InsertionInputs inputs;
    inputs.eventStim = fuzz::Put("stim.txt", parts[0]);
    inputs.clean = fuzz::Put("clean.txt", parts[1]);
    fuzz::Put("sync.vmrk", parts[2]);
    inputs.synchro = fuzz::Scratch() + "/sync.eeg";
    inputs.synchroLog = fuzz::Put("sync.eeg.event.txt", parts[3]);
    const std::string reject = fuzz::Put("reject.vmrk", parts[4]);
    const std::string trigger = parts[5].empty() ? std::string("20") : std::string(parts[5].substr(0, 12));
    // Kept in 16 bits as the list reader keeps it.
    const auto value = static_cast<std::uint64_t>(DecimalValue(trigger));
    InsertionOptions options;
    options.referenceTrigger = static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
    options.describeByCode = options.referenceTrigger != 0;
    fuzz::Put("sync.vhdr", parts[6]);
    const std::string timing(parts[7].substr(0, 40));
    const auto blank = timing.find(' ');
    options.samplingInterval = RealValue(timing.substr(0, blank));
    if (blank != std::string::npos)
        options.samples = static_cast<std::uint64_t>(DecimalValue(timing.substr(blank + 1)));

    BrainampVmrk target;
    RunContext console;
    target.Process(console, reject, true);
    const std::vector<CMarker> before = target.markers;
    RunContext context;
    InsertionResult result;
    if (!InsertEventStim(context, inputs, options, target, result)) {
        if (target.markers.size() != before.size()) std::abort();
        return 0;
    }
    // Every original marker is still there, in order.
    std::size_t i = 0;
    for (const CMarker& marker : target.markers)
        if (i < before.size() && marker.text == before[i].text && marker.kind == before[i].kind) ++i;
    if (i != before.size()) std::abort();
    // Every stimulation and kept trial ends in one place of the account.
    if (!AccountBalances(result.counts) || target.markers.size() != before.size() + result.counts.inserted)
        std::abort();
    return 0;
}
