/*
 * Plays back recorded overtone amplitudes. A definition keeps, for every note number and volume
 * level, a record of amplitudes at successive keypoints; noteOn picks the note's entry and the two
 * levels around the velocity, and update moves through both records, interpolates in time, blends
 * the levels and fades after noteOff. A playing layer holds a plain pointer into its definition's
 * entries, so assigning or reading a definition replaces their contents but never moves them.
 */
#include <Timbrekit/OvertoneDynamics.h>

#include "LayerFrame.h"
#include "PayloadReader.h"

#include <Toneforge/Context.h>
#include <Toneforge/NoteOn.h>
#include <Toneforge/NoteStr.h>
#include <Toneforge/Voice.h>

#include <Basalt/Trace.h>
#include <Wirepack/ReadStream.h>
#include <Wirepack/WriteStream.h>

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Timbrekit {

namespace {

// Keypoints longer than this many samples (about six hours at 44100 Hz) are held at it, and so is
// the count of samples spent in the last keypoint, so the sample arithmetic cannot overflow.
constexpr int maxPhaseFrames = 1 << 30;

// True for an empty list as well, so a record without keypoints passes.
bool allInRange(const std::vector<float>& values)
{
    return std::all_of(values.begin(), values.end(), PayloadReader::isInRange);
}

// Fills the vector at the size it already has, so the caller must resize it first. An empty vector
// counts as read, without touching the stream.
bool readFloats(Wirepack::ReadStream& stream, std::vector<float>& values)
{
    const size_t bytes = values.size() * sizeof(float);
    return bytes == 0 || stream.readRawData(values.data(), unsigned(bytes));
}

void writeFloats(Wirepack::WriteStream& stream, const std::vector<float>& values)
{
    if (!values.empty())
        stream.writeRawData(values.data(), unsigned(values.size() * sizeof(float)));
}

} // namespace

using NoteAmplitudes = OvertoneDynamics::NoteAmplitudes;
using PitchAmplitudes = OvertoneDynamics::PitchAmplitudes;

NoteAmplitudes::NoteAmplitudes() = default;

// Only keypoints that resize has already made can be given a duration; others are logged and
// ignored.
void NoteAmplitudes::setKeypointDuration(int keypoint, float seconds)
{
    if (keypoint < 0 || size_t(keypoint) >= m_keypointDurations.size()) {
        Basalt::Trace::error("OvertoneDynamics::NoteAmplitudes::setKeypointDuration # Keypoint %d outside 0 to %d",
            keypoint, int(m_keypointDurations.size()) - 1);
        return;
    }
    m_keypointDurations[size_t(keypoint)] = seconds;
}

// Amplitudes lie overtone by overtone, with all keypoints of one overtone together. With 3
// keypoints, keypoint 1 of overtone 2 is at 2 * 3 + 1 = 7; with 4 keypoints it is at 9. A new
// keypoint count therefore shifts the rows, and the values are copied into a fresh vector instead
// of resizing in place. New amplitudes and durations are zero.
void NoteAmplitudes::resize(unsigned keypoints, unsigned overtones)
{
    if (m_volume < 0)
        Basalt::Trace::warning("OvertoneDynamics::NoteAmplitudes::resize # Invalid volume %d", m_volume);
    std::vector<float> amplitudes(size_t(keypoints) * overtones, 0.0f);
    const size_t keptKeypoints = std::min<size_t>(keypoints, m_keypointCount);
    const size_t keptOvertones = std::min<size_t>(overtones, m_overtoneCount);
    for (size_t overtone = 0; overtone < keptOvertones; ++overtone) {
        for (size_t keypoint = 0; keypoint < keptKeypoints; ++keypoint)
            amplitudes[overtone * keypoints + keypoint] = m_amplitudes[overtone * m_keypointCount + keypoint];
    }
    // The old counts address the old layout in the loop above, so they are replaced only after it.
    m_amplitudes = std::move(amplitudes);
    m_keypointDurations.resize(keypoints, 0.0f);
    m_keypointCount = keypoints;
    m_overtoneCount = overtones;
}

// Time at which the keypoint starts, which is the sum of the durations before it. Zero or a
// negative index gives 0, and an index past the end gives the whole duration.
float NoteAmplitudes::cumulativeSecondsToKeyPoint(int keypoint) const
{
    const size_t end = keypoint > 0 ? std::min(size_t(keypoint), m_keypointCount) : 0;
    float seconds = 0.0f;
    for (size_t i = 0; i < end; ++i)
        seconds += m_keypointDurations[i];
    return seconds;
}

float NoteAmplitudes::durationSeconds() const
{
    float seconds = 0.0f;
    for (float duration : m_keypointDurations)
        seconds += duration;
    return seconds;
}

float NoteAmplitudes::maxAmplitude() const
{
    float largest = 0.0f;
    for (float amplitude : m_amplitudes)
        largest = std::max(largest, amplitude);
    return largest;
}

// The strict comparison picks the first of several equal peaks. The result is -1 for an overtone
// outside the record and for one without an amplitude above zero, so callers must check it before
// using it as an index.
int NoteAmplitudes::overtoneMaximumAmplitudeKeypoint(unsigned overtone) const
{
    if (overtone >= m_overtoneCount)
        return -1;
    int found = -1;
    float largest = 0.0f;
    for (size_t keypoint = 0; keypoint < m_keypointCount; ++keypoint) {
        const float value = amplitude(unsigned(keypoint), overtone);
        if (value > largest) {
            largest = value;
            found = int(keypoint);
        }
    }
    return found;
}

void NoteAmplitudes::debugDumpToTerminal() const
{
    Basalt::Trace::info("OvertoneDynamics::NoteAmplitudes::debugDumpToTerminal");
    float startSeconds = 0.0f;
    for (size_t keypoint = 0; keypoint < m_keypointCount; ++keypoint) {
        QByteArray line = QString::asprintf("%d  %.3fs ", int(keypoint), double(startSeconds)).toLatin1();
        for (size_t overtone = 0; overtone < m_overtoneCount; ++overtone)
            line += QString::asprintf("%.5f # ", double(amplitude(unsigned(keypoint), unsigned(overtone)))).toLatin1();
        Basalt::Trace::info("%s", line.constData());
        // Added after the line is printed, so each line shows the time its keypoint starts.
        startSeconds += m_keypointDurations[keypoint];
    }
}

// Never below 1, because overToneAmplitude divides by it; zero, negative and NaN durations end up
// there too. The keypoint is not checked, so the caller must keep it inside the record.
int NoteAmplitudes::samplesInPhase(unsigned keypoint, float sampleRate) const
{
    // In float, as the recordings were timed: 0.01 s at 44100 Hz is 441 samples, not 440.
    const float frames = sampleRate * m_keypointDurations[keypoint];
    if (!(frames >= 1.0f))
        return 1;
    if (frames >= float(maxPhaseFrames))
        return maxPhaseFrames;
    return int(frames);
}

// Moves on by at most one keypoint per call and carries the surplus over. In a keypoint of 441
// samples, 430 spent plus 32 new make 462, which leaves 21 in the next one. At exactly 441 it
// stays, which sounds the same, as the interpolation has then reached the next keypoint's value.
// In the last keypoint the count just grows up to its cap.
void NoteAmplitudes::advancePhase(unsigned& keypoint, int& frames, int framesToAdd, float sampleRate) const
{
    frames = int(std::min<long long>(static_cast<long long>(frames) + framesToAdd, maxPhaseFrames));
    const int inPhase = samplesInPhase(keypoint, sampleRate);
    if (inPhase < frames && keypoint + 1 < m_keypointCount) {
        frames -= inPhase;
        ++keypoint;
    }
}

// Linear interpolation towards the next keypoint: 110 of 440 samples gives t = 0.25, so amplitudes
// 0.8 and 0.4 give 0.7. The last keypoint has itself as its next and so holds its amplitude. The
// clamp covers a sample count beyond the keypoint's length.
float NoteAmplitudes::overToneAmplitude(unsigned overtone, unsigned keypoint, float frames, float sampleRate) const
{
    const float t = std::clamp(frames / float(samplesInPhase(keypoint, sampleRate)), 0.0f, 1.0f);
    const unsigned next = keypoint + 1 < m_keypointCount ? keypoint + 1 : keypoint;
    return (1.0f - t) * amplitude(keypoint, overtone) + t * amplitude(next, overtone);
}

// The order must match write: volume, both counts, durations, amplitudes. A failure can leave this
// record partly changed, which is why the definition reads into temporary records first.
bool NoteAmplitudes::read(Wirepack::ReadStream& stream, int)
{
    PayloadReader reader(stream);
    const qint32 volume = reader.readInt();
    if (!reader.ok())
        return false;
    m_volume = volume;
    const auto keypoints = quint32(reader.readInt());
    const auto overtones = quint32(reader.readInt());
    // Checked against the bytes left before anything is allocated: the counts alone allow 4 GB.
    const quint64 values = quint64(keypoints) + quint64(keypoints) * overtones;
    // Each keypoint has one duration and one amplitude per overtone: 3 keypoints with 2 overtones
    // make 3 + 6 = 9 floats, or 36 bytes.
    const quint64 bytesLeft = quint64(std::max(stream.totalBytes() - stream.pos(), 0));
    if (!reader.ok() || keypoints > maxKeypoints || overtones > maxOvertones || values * sizeof(float) > bytesLeft) {
        Basalt::Trace::error("OvertoneDynamics::NoteAmplitudes::read # Invalid size %u x %u", keypoints, overtones);
        return false;
    }
    // Gives both vectors the lengths that readFloats takes its byte counts from.
    resize(keypoints, overtones);
    if (!readFloats(stream, m_keypointDurations) || !readFloats(stream, m_amplitudes))
        return false;
    if (!allInRange(m_keypointDurations) || !allInRange(m_amplitudes)) {
        Basalt::Trace::error("OvertoneDynamics::NoteAmplitudes::read # Not a finite number within %g in the "
                             "record of volume %d",
            double(PayloadReader::maxMagnitude), m_volume);
        return false;
    }
    return true;
}

void NoteAmplitudes::write(Wirepack::WriteStream& stream) const
{
    stream.write<qint32>(m_volume);
    stream.write<quint32>(quint32(m_keypointCount));
    stream.write<quint32>(quint32(m_overtoneCount));
    writeFloats(stream, m_keypointDurations);
    writeFloats(stream, m_amplitudes);
}

// Numbers the records by their index. Reading a record replaces this number with the one in the
// stream.
PitchAmplitudes::PitchAmplitudes()
{
    for (size_t volume = 0; volume < m_volumes.size(); ++volume)
        m_volumes[volume].setVolume(int(volume));
}

// An index past the last record gives the last one. noteOn and update rely on this when they ask
// for the level above the highest.
const NoteAmplitudes& PitchAmplitudes::amplitudesByVolume(unsigned volume) const
{
    return m_volumes[std::min(volume, volumeCount - 1)];
}

NoteAmplitudes& PitchAmplitudes::amplitudesByVolume(unsigned volume)
{
    return m_volumes[std::min(volume, volumeCount - 1)];
}

bool PitchAmplitudes::isEmpty() const
{
    return std::all_of(
        m_volumes.begin(), m_volumes.end(), [](const NoteAmplitudes& record) { return record.isEmpty(); });
}

bool PitchAmplitudes::read(Wirepack::ReadStream& stream, int version)
{
    for (NoteAmplitudes& record : m_volumes) {
        if (!record.read(stream, version))
            return false;
    }
    return true;
}

void PitchAmplitudes::write(Wirepack::WriteStream& stream) const
{
    for (const NoteAmplitudes& record : m_volumes)
        record.write(stream);
}

// The entries are all made here and their number stays fixed, which keeps the pointers of playing
// layers valid.
OvertoneDynamics::Definition::Definition()
    : m_pitches(noteNumberCount)
{ }

OvertoneDynamics::Definition::Definition(const Definition& other) = default;

OvertoneDynamics::Definition& OvertoneDynamics::Definition::operator=(const Definition& other)
{
    if (this == &other)
        return *this;
    LayerDefinition::operator=(other);
    // Entry by entry, so that the entries stay where playing layers point.
    for (size_t note = 0; note < m_pitches.size(); ++note)
        m_pitches[note] = other.m_pitches[note];
    return *this;
}

OvertoneDynamics::Definition::~Definition() = default;

std::shared_ptr<Toneforge::Layer> OvertoneDynamics::Definition::createLayer()
{
    return layerSharing<OvertoneDynamics>(*this);
}

// A note number out of range is logged and answered with the nearest entry, so the reference is
// valid in any case.
const PitchAmplitudes& OvertoneDynamics::Definition::amplitudesByPitch(Toneforge::NoteNumber note) const
{
    if (note < 0 || note >= noteNumberCount) {
        Basalt::Trace::error(
            "OvertoneDynamics::Definition::amplitudesByPitch # Note number %d outside 0 to 127", int(note));
        return m_pitches[size_t(std::clamp(int(note), 0, noteNumberCount - 1))];
    }
    return m_pitches[size_t(note)];
}

// Casting const away is allowed because this overload is called on a definition that is not const
// itself.
PitchAmplitudes& OvertoneDynamics::Definition::amplitudesByPitch(Toneforge::NoteNumber note)
{
    return const_cast<PitchAmplitudes&>(std::as_const(*this).amplitudesByPitch(note));
}

void OvertoneDynamics::Definition::statusDumpToTerminal() const
{
    Basalt::Trace::info(
        "OvertoneDynamics::Definition::statusDumpToTerminal # NoteName (NoteNumber) |Presence per volume|");
    for (int note = 0; note < noteNumberCount; ++note) {
        const Toneforge::NoteNumber number = Toneforge::NoteNumber(note);
        QByteArray line = QByteArray(Toneforge::noteNumberToString(number).c_str()).leftJustified(4);
        line += QString::asprintf("(%d)", note).toLatin1();
        line = line.leftJustified(10);
        line += '|';
        const PitchAmplitudes& pitch = m_pitches[size_t(note)];
        for (unsigned volume = 0; volume < PitchAmplitudes::volumeCount; ++volume)
            line += pitch.amplitudesByVolume(volume).isDefined() ? "+|" : " |";
        Basalt::Trace::info("%s", line.constData());
    }
}

void OvertoneDynamics::Definition::writeParameters(Wirepack::WriteStream& stream) const
{
    stream.write<qint32>(payloadVersion);
    for (const PitchAmplitudes& pitch : m_pitches)
        pitch.write(stream);
}

// Everything is read into temporary entries first, so a stream that breaks off halfway leaves the
// present amplitudes as they were.
bool OvertoneDynamics::Definition::readParameters(Wirepack::ReadStream& stream)
{
    PayloadReader reader(stream);
    const qint32 version = reader.readInt();
    if (!reader.ok() || version != payloadVersion) {
        Basalt::Trace::error("OvertoneDynamics::Definition::readParameters # Invalid version %d", version);
        return false;
    }
    std::vector<PitchAmplitudes> pitches(noteNumberCount);
    for (PitchAmplitudes& pitch : pitches) {
        if (!pitch.read(stream, version)) {
            Basalt::Trace::error("OvertoneDynamics::Definition::readParameters # Could not read the amplitudes");
            return false;
        }
    }
    // Moved entry by entry, not by swapping the vectors, because playing layers point at the
    // entries.
    for (size_t note = 0; note < m_pitches.size(); ++note)
        m_pitches[note] = std::move(pitches[note]);
    return true;
}

OvertoneDynamics::OvertoneDynamics() = default;
OvertoneDynamics::OvertoneDynamics(const OvertoneDynamics& other) = default;
OvertoneDynamics& OvertoneDynamics::operator=(const OvertoneDynamics& other) = default;
OvertoneDynamics::~OvertoneDynamics() = default;

void OvertoneDynamics::setDefinition(std::shared_ptr<Definition> definition)
{
    m_definition = std::move(definition);
    // The records of a note belong to the definition it started with.
    m_pitch = nullptr;
}

void OvertoneDynamics::prepareForOperation(Toneforge::Voice&, const Toneforge::Context& context)
{
    if (!m_definition) {
        Basalt::Trace::fatal("Timbrekit::OvertoneDynamics::prepareForOperation # Null definition");
        return;
    }
    m_definition->setSampleRate(context.sampleRate());
}

// Ends the voice without playing it. With the pointer cleared, later calls of update return at
// once until another noteOn sets it.
void OvertoneDynamics::refuseNote(Toneforge::Voice& voice)
{
    m_releasing = true;
    m_pitch = nullptr;
    voice.finish();
}

void OvertoneDynamics::noteOn(
    Toneforge::Voice& voice, const Toneforge::NoteOn& event, const Toneforge::Context& context)
{
    if (!m_definition) {
        Basalt::Trace::error("OvertoneDynamics::noteOn # Missing definition");
        return;
    }
    const int key = int(event.noteNumber());
    if (key < 0 || key >= Definition::noteNumberCount) {
        Basalt::Trace::warning("OvertoneDynamics::noteOn # Note number %d outside 0 to 127", key);
        refuseNote(voice);
        return;
    }
    // Clears what an earlier note left behind, so that both records start at their first keypoint.
    m_releasing = false;
    m_noteNumber = key;
    m_lowerKeypoint = m_upperKeypoint = 0;
    m_lowerSamples = m_upperSamples = 0;
    m_pitch = &m_definition->amplitudesByPitch(event.noteNumber());

    // Held to the levels, so that a velocity outside 0 to 1 cannot reach past them.
    const float velocity = event.velocity01();
    // Maps velocity to a level from 0 to 7 whose whole part selects the lower record and whose
    // remainder weights the upper one. Velocity 0.5 gives 3.5, so levels 3 and 4 count half each;
    // velocity 1 gives level 7 with no weight on the upper record. A NaN velocity fails the
    // comparison and gives 0.
    const float level = velocity > 0.0f ? std::min(velocity * 7.0f, 7.0f) : 0.0f;
    m_lowerVolume = int(level);
    m_fraction = level - float(m_lowerVolume);
    const NoteAmplitudes& lower = m_pitch->amplitudesByVolume(unsigned(m_lowerVolume));
    const NoteAmplitudes& upper = m_pitch->amplitudesByVolume(unsigned(m_lowerVolume + 1));
    const Toneforge::NoteStr name = Toneforge::noteNumberToString(event.noteNumber());
    // Both records must hold data, even if the fraction gives one of them no weight.
    if (lower.isEmpty() || upper.isEmpty()) {
        Basalt::Trace::warning(
            "OvertoneDynamics::noteOn # Missing amplitude information for note %s (%d), velocity %.2f", name.c_str(),
            key, double(velocity));
        refuseNote(voice);
        return;
    }
    const size_t voiceOvertones = voice.overtoneCount();
    // Only overtones present in the voice and in both records can be blended: 40, 32 and 30 give
    // 30.
    const size_t count = std::min({voiceOvertones, lower.overtoneCount(), upper.overtoneCount()});
    if (count < voiceOvertones)
        Basalt::Trace::warning("OvertoneDynamics::noteOn # Voice has %d overtones, the amplitudes of note %s have %d",
            int(voiceOvertones), name.c_str(), int(count));
    const float rate = context.sampleRate();
    // Sets the amplitudes at the very start of the first keypoint.
    for (size_t i = 0; i < count; ++i) {
        const auto overtone = unsigned(i);
        voice.overtoneParameters(i).amplitude = (1.0f - m_fraction) * lower.overToneAmplitude(overtone, 0, 0.0f, rate)
            + m_fraction * upper.overToneAmplitude(overtone, 0, 0.0f, rate);
    }
    // Overtones the records do not cover are silenced here, because update does not write to them.
    for (size_t i = count; i < voiceOvertones; ++i)
        voice.overtoneParameters(i).amplitude = 0.0f;
}

// Only starts the countdown; update does the fading and finishes the voice.
void OvertoneDynamics::noteOff(Toneforge::Voice&, const Toneforge::NoteOff&, const Toneforge::Context&)
{
    m_releasing = true;
    m_releaseTime = releaseSeconds;
    m_releaseTimeLeft = releaseSeconds;
}

void OvertoneDynamics::update(Toneforge::Voice& voice, const Toneforge::Context& context)
{
    if (!m_definition || !m_pitch)
        return;
    const NoteAmplitudes& lower = m_pitch->amplitudesByVolume(unsigned(m_lowerVolume));
    const NoteAmplitudes& upper = m_pitch->amplitudesByVolume(unsigned(m_lowerVolume + 1));
    // The records may have been read anew or rebuilt while the note plays.
    if (lower.isEmpty() || upper.isEmpty()) {
        refuseNote(voice);
        return;
    }
    // A record rebuilt during the note may have fewer keypoints, and the calls below index with
    // these positions unchecked.
    m_lowerKeypoint = std::min(m_lowerKeypoint, unsigned(lower.keypointCount() - 1));
    m_upperKeypoint = std::min(m_upperKeypoint, unsigned(upper.keypointCount() - 1));
    const float rate = context.sampleRate();
    const int frames = context.samplesPerCycle();
    // The two records have their own keypoint durations, so each keeps its own position and sample
    // count.
    lower.advancePhase(m_lowerKeypoint, m_lowerSamples, frames, rate);
    upper.advancePhase(m_upperKeypoint, m_upperSamples, frames, rate);

    float gain = 1.0f;
    // Reached only after noteOff has set both times, since refuseNote clears the pointer tested at
    // the top. If the release lasted 0.1 s with cycles of 0.01 s, the gain would fall 0.9, 0.8 and
    // so on.
    if (m_releasing) {
        m_releaseTimeLeft -= context.secondsPerCycle();
        // Held at zero so that the gain cannot turn negative; the cycle that finishes the voice
        // writes silence.
        if (m_releaseTimeLeft < 0.0f) {
            m_releaseTimeLeft = 0.0f;
            voice.finish();
        }
        gain = m_releaseTimeLeft / m_releaseTime;
    }
    // Counted anew each cycle, as the records can change size while the note plays.
    const size_t count = std::min({voice.overtoneCount(), lower.overtoneCount(), upper.overtoneCount()});
    for (size_t i = 0; i < count; ++i) {
        const auto overtone = unsigned(i);
        const float upperAmplitude = upper.overToneAmplitude(overtone, m_upperKeypoint, float(m_upperSamples), rate);
        const float lowerAmplitude = lower.overToneAmplitude(overtone, m_lowerKeypoint, float(m_lowerSamples), rate);
        // The amplitude is assigned, not scaled, so whatever was in it before this call is lost.
        voice.overtoneParameters(i).amplitude
            = (m_fraction * upperAmplitude + (1.0f - m_fraction) * lowerAmplitude) * gain;
    }
}

} // namespace Timbrekit
