#include <Timbrekit/ADSRDynamics.h>

#include "DefinitionLock.h"
#include "LayerFrame.h"
#include "PayloadReader.h"

#include <Toneforge/Context.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/Voice.h>

#include <Basalt/Trace.h>
#include <Wirepack/WriteStream.h>

#include <algorithm>

namespace Timbrekit {

namespace {

// Longer segments are held at this length (about six hours at 44100 Hz), so the sample
// arithmetic of the envelope can never overflow.
constexpr double maxSegmentFrames = double(1 << 30);

} // namespace

ADSRDynamics::Definition::Definition() = default;
ADSRDynamics::Definition::Definition(const Definition& other) = default;
ADSRDynamics::Definition& ADSRDynamics::Definition::operator=(const Definition& other) = default;
ADSRDynamics::Definition::~Definition() = default;

std::shared_ptr<Toneforge::Layer> ADSRDynamics::Definition::createLayer()
{
    return layerSharing<ADSRDynamics>(*this);
}

int ADSRDynamics::Definition::samplesFor(float durationMS) const
{
    // Multiplying before dividing, in double, keeps whole milliseconds exact; a float product with
    // 0.001 lands long segments a sample off. A negative or broken duration makes an empty segment.
    const double samples = double(durationMS) * double(m_sampleRate) / 1000.0;
    if (!(samples > 0.0))
        return 0;
    return int(std::min(samples, maxSegmentFrames));
}

void ADSRDynamics::Definition::recomputeSamples()
{
    for (ControlPoint& point : m_points)
        point.samples = samplesFor(point.durationMS);
}

void ADSRDynamics::Definition::createADSR(float attackMS, float attackLevel, float decayMS, float decayLevel,
    float sustainMS, float sustainLevel, float releaseMS)
{
    DefinitionLock lock(*this);
    m_points = {
        {attackMS, 0, attackLevel},
        {decayMS, 0, decayLevel},
        {sustainMS, 0, sustainLevel},
        {releaseMS, 0, 0.0f},
    };
    recomputeSamples();
}

void ADSRDynamics::Definition::addControlPoint(float timeMS, float level)
{
    DefinitionLock lock(*this);
    float previousEnd = 0.0f;
    for (auto point = m_points.begin(); point != m_points.end(); ++point) {
        const float end = previousEnd + point->durationMS;
        if (end > timeMS) {
            const float durationMS = timeMS - previousEnd;
            m_points.insert(point, ControlPoint{durationMS, samplesFor(durationMS), level});
            return;
        }
        previousEnd = end;
    }
}

void ADSRDynamics::Definition::updateControlPoint(size_t index, float deltaMS, float level)
{
    DefinitionLock lock(*this);
    if (index >= m_points.size())
        return;
    ControlPoint& point = m_points[index];
    point.durationMS += deltaMS;
    point.samples = samplesFor(point.durationMS);
    // The envelope always ends in silence.
    point.level = index + 1 == m_points.size() ? 0.0f : level;
    Basalt::Trace::info("ADSRDynamics::Definition::updateControlPoint # %d %f", int(index), double(point.durationMS));
}

void ADSRDynamics::Definition::erasePoint(size_t index)
{
    DefinitionLock lock(*this);
    if (index >= m_points.size())
        return;
    m_points.erase(m_points.begin() + std::ptrdiff_t(index));
    // Erasing the release makes the point before it the last one: it must fall to silence too, or
    // every note would end in a click.
    if (!m_points.empty())
        m_points.back().level = 0.0f;
}

float ADSRDynamics::Definition::pointTimeMS(size_t index) const
{
    // Compared before adding, so that the largest index cannot wrap round to none.
    const size_t end = index < m_points.size() ? index + 1 : m_points.size();
    float time = 0.0f;
    for (size_t i = 0; i < end; ++i)
        time += m_points[i].durationMS;
    return time;
}

void ADSRDynamics::Definition::setSampleRate(float rate)
{
    DefinitionLock lock(*this);
    m_sampleRate = rate;
    recomputeSamples();
}

void ADSRDynamics::Definition::writeParameters(Wirepack::WriteStream& stream) const
{
    DefinitionLock lock(*this);
    stream.write<qint32>(qint32(m_points.size()));
    for (const ControlPoint& point : m_points) {
        stream.write<float>(point.durationMS);
        stream.write<float>(point.level);
    }
}

bool ADSRDynamics::Definition::readParameters(Wirepack::ReadStream& stream)
{
    DefinitionLock lock(*this);
    PayloadReader reader(stream);
    const qint32 count = reader.readCount(maxPoints, 2 * sizeof(float));
    if (!reader.ok()) {
        Basalt::Trace::error("ADSRDynamics::Definition::readParameters # Invalid control point count %d", count);
        return false;
    }
    std::vector<ControlPoint> points(static_cast<size_t>(count));
    for (ControlPoint& point : points) {
        point.durationMS = reader.readFloat();
        point.level = reader.readFloat();
    }
    if (!reader.ok())
        return false;
    m_points = std::move(points);
    // At the rate the definition has, so that an envelope read while its sound plays keeps time.
    recomputeSamples();
    return true;
}

ADSRDynamics::ADSRDynamics() = default;
ADSRDynamics::ADSRDynamics(const ADSRDynamics& other) = default;
ADSRDynamics& ADSRDynamics::operator=(const ADSRDynamics& other) = default;
ADSRDynamics::~ADSRDynamics() = default;

void ADSRDynamics::setDefinition(std::shared_ptr<Definition> definition)
{
    m_definition = std::move(definition);
}

void ADSRDynamics::prepareForOperation(Toneforge::Voice&, const Toneforge::Context& context)
{
    if (!m_definition) {
        Basalt::Trace::fatal("Timbrekit::ADSRDynamics::prepareForOperation # Null definition");
        return;
    }
    m_definition->setSampleRate(context.sampleRate());
}

void ADSRDynamics::noteOn(Toneforge::Voice& voice, const Toneforge::NoteOn& event, const Toneforge::Context& context)
{
    if (!m_definition || m_definition->isEmpty())
        return;
    const int firstSamples = m_definition->point(0).samples;
    m_index = 0;
    m_samplesLeft = firstSamples;
    m_released = false;
    // The share of the attack that the first cycle covers, so the attack starts from silence.
    const float share
        = firstSamples > 0 ? std::min(float(context.samplesPerCycle()) / float(firstSamples), 1.0f) : 1.0f;
    m_gain = share;
    scaleAmplitudes(voice, share * event.velocity01());
}

void ADSRDynamics::noteOff(Toneforge::Voice&, const Toneforge::NoteOff&, const Toneforge::Context&)
{
    if (!m_definition || m_released)
        return;
    const std::vector<ControlPoint>& points = m_definition->points();
    m_released = true;
    if (points.empty() || size_t(m_index) + 1 >= points.size())
        return;
    // The release falls from the gain the voice has now, wherever the envelope was: no jump, no click.
    m_index = int(points.size()) - 1;
    m_samplesLeft = points.back().samples;
    m_releaseFrom = m_gain;
}

void ADSRDynamics::update(Toneforge::Voice& voice, const Toneforge::Context& context)
{
    if (!m_definition)
        return;
    const std::vector<ControlPoint>& points = m_definition->points();
    if (size_t(m_index) >= points.size()) {
        // Points erased under a playing note took the segment it was in: the envelope has run out
        // for it, and nothing else could end the voice. Without any points voices are left alone.
        if (!points.empty())
            voice.finish();
        return;
    }
    m_samplesLeft -= context.samplesPerCycle();
    const size_t release = points.size() - 1;
    while (m_samplesLeft < 0) {
        if (!m_released && size_t(m_index) + 1 >= release && points.size() >= 2) {
            // A held note stays at the level before the release until its note-off.
            m_index = int(release) - 1;
            m_samplesLeft = 0;
            break;
        }
        ++m_index;
        if (size_t(m_index) >= points.size()) {
            voice.finish();
            return;
        }
        m_samplesLeft += points[size_t(m_index)].samples;
    }
    const ControlPoint& current = points[size_t(m_index)];
    const float done
        = current.samples > 0 ? 1.0f - std::min(float(m_samplesLeft) / float(current.samples), 1.0f) : 1.0f;
    float previousLevel = m_index > 0 ? points[size_t(m_index) - 1].level : 0.0f;
    if (m_released && size_t(m_index) == release)
        previousLevel = m_releaseFrom;
    m_gain = done * current.level + (1.0f - done) * previousLevel;
    scaleAmplitudes(voice, m_gain);
}

} // namespace Timbrekit
