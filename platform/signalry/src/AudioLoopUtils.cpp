/*
 * Prints the audio devices that RtAudio finds to a stream, one line each. listDevices() returns
 * true once the list is written, even an empty one, and turns exceptions into a trace and false;
 * lines printed before a failure stay in the stream.
 */
#include <Signalry/AudioLoopUtils.h>

#include <Basalt/Trace.h>

#include <RtAudio.h>

#include <exception>
#include <memory>
#include <string>

namespace Signalry {

namespace {

std::string ratesText(const std::vector<unsigned int>& rates)
{
    std::string text;
    for (unsigned int rate : rates) {
        if (!text.empty())
            text += ' ';
        text += std::to_string(rate);
    }
    // A device without rates shows "-", which keeps the field from being blank.
    return text.empty() ? std::string("-") : text;
}

} // namespace

bool AudioLoopUtils::listDevices(FILE* out)
{
    if (!out)
        out = stdout;
    // RtAudio reports its failures by exceptions, which must not leave this library.
    try {
        auto audio = std::make_unique<RtAudio>();
        audio->showWarnings(false);
        const unsigned int count = audio->getDeviceCount();
        fprintf(out, "Audio system: %s, %u devices\n", RtAudio::getApiDisplayName(audio->getCurrentApi()).c_str(),
                count);
        for (unsigned int id = 0; id < count; ++id) {
            const RtAudio::DeviceInfo info = audio->getDeviceInfo(id);
            // A device that cannot be probed keeps its line and number, and the listing goes on
            // with the next one.
            if (!info.probed) {
                fprintf(out, "%u: (could not be probed)\n", id);
                continue;
            }
            fprintf(out, "%u: \"%s\" in %u out %u duplex %u rates %s preferred %u%s%s\n", id, info.name.c_str(),
                    info.inputChannels, info.outputChannels, info.duplexChannels, ratesText(info.sampleRates).c_str(),
                    info.preferredSampleRate, info.isDefaultInput ? " default-input" : "",
                    info.isDefaultOutput ? " default-output" : "");
        }
        // Pushes the list out of the stream's buffer before the caller goes on.
        fflush(out);
        return true;
    } catch (const std::exception& error) {
        Basalt::Trace::error("AudioLoopUtils::listDevices # %s", error.what());
    } catch (...) {
        // An exception of another type carries no text that could be traced.
        Basalt::Trace::error("AudioLoopUtils::listDevices # Unknown failure");
    }
    return false;
}

} // namespace Signalry
