// The operations that turn a sparse set of analysed notes into a playable overtone dynamics table.

#include <Timbrekit/OvertoneDynamics.h>

#include <Toneforge/NoteStr.h>

#include <Basalt/Trace.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace Timbrekit {

using NoteAmplitudes = OvertoneDynamics::NoteAmplitudes;
using PitchAmplitudes = OvertoneDynamics::PitchAmplitudes;
using Definition = OvertoneDynamics::Definition;

namespace {

// Kept as int so that the level searches can count down past 0 and stop there; an unsigned level
// would wrap around instead.
constexpr int levelCount = int(OvertoneDynamics::PitchAmplitudes::volumeCount);

} // namespace

void NoteAmplitudes::scaleAmplitudes(float factor)
{
    for (float& amplitude : m_amplitudes)
        amplitude *= factor;
}

void NoteAmplitudes::addAmplitudes(const NoteAmplitudes& other, float factor)
{
    // The flat index below pairs entries by position, so both records need the same shape. The
    // return keeps other from being read past its end should fatal() come back.
    if (!hasSameShape(other)) {
        Basalt::Trace::fatal("OvertoneDynamics::NoteAmplitudes::addAmplitudes # Size mismatch");
        return;
    }
    for (size_t i = 0; i < m_amplitudes.size(); ++i)
        m_amplitudes[i] += factor * other.m_amplitudes[i];
}

// Walks the keypoints, adding up their durations, and blends linearly between the two around the
// given time. With durations 0.5 and 1.0 the keypoints start at 0 and 0.5, so 0.125 s gives three
// quarters of the first amplitude and one quarter of the second. From the start of the last
// keypoint on, its amplitude is held. An overtone the record lacks gives 0.
float NoteAmplitudes::amplitudeAtSeconds(unsigned overtone, float seconds) const
{
    if (m_keypointCount == 0 || overtone >= m_overtoneCount)
        return 0.0f;
    // Keypoint k starts at the sum of the durations before it.
    float start = 0.0f;
    for (size_t keypoint = 0; keypoint + 1 < m_keypointCount; ++keypoint) {
        const float next = start + m_keypointDurations[keypoint];
        if (seconds < next) {
            if (seconds <= start || !(next > start))
                return amplitude(unsigned(keypoint), overtone);
            const float t = std::clamp((seconds - start) / (next - start), 0.0f, 1.0f);
            return (1.0f - t) * amplitude(unsigned(keypoint), overtone)
                + t * amplitude(unsigned(keypoint + 1), overtone);
        }
        start = next;
    }
    return amplitude(unsigned(m_keypointCount - 1), overtone);
}

// Samples this record at the start time of each keypoint of shape, so that the result can be added
// to shape entry by entry. Overtones beyond the count of shape are dropped, and those this record
// lacks become 0.
NoteAmplitudes NoteAmplitudes::resampledOnto(const NoteAmplitudes& shape) const
{
    NoteAmplitudes resampled;
    resampled.m_volume = shape.m_volume;
    resampled.m_keypointCount = shape.m_keypointCount;
    resampled.m_overtoneCount = shape.m_overtoneCount;
    resampled.m_keypointDurations = shape.m_keypointDurations;
    resampled.m_amplitudes.assign(shape.m_amplitudes.size(), 0.0f);
    float seconds = 0.0f;
    for (size_t keypoint = 0; keypoint < shape.m_keypointCount; ++keypoint) {
        for (size_t overtone = 0; overtone < shape.m_overtoneCount; ++overtone)
            resampled.setAmplitude(
                unsigned(keypoint), unsigned(overtone), amplitudeAtSeconds(unsigned(overtone), seconds));
        seconds += shape.m_keypointDurations[keypoint];
    }
    return resampled;
}

// Computes weightA * a + weightB * b in the shape of a. The order of the arguments therefore
// matters when the shapes differ: keypoints, durations and overtone count all come from a. The
// weights are used as given, without normalising.
void NoteAmplitudes::interpolate(const NoteAmplitudes& a, float weightA, const NoteAmplitudes& b, float weightB)
{
    // Built aside: a or b may be this record.
    NoteAmplitudes result = a;
    // The copy brought the volume of a along; this record has to stay at its own level.
    result.m_volume = m_volume;
    result.scaleAmplitudes(weightA);
    if (a.hasSameShape(b)) {
        result.addAmplitudes(b, weightB);
    } else {
        Basalt::Trace::debug("OvertoneDynamics::NoteAmplitudes::interpolate # Resampling %d x %d onto %d x %d",
            int(b.m_keypointCount), int(b.m_overtoneCount), int(a.m_keypointCount), int(a.m_overtoneCount));
        result.addAmplitudes(b.resampledOnto(a), weightB);
    }
    *this = std::move(result);
}

// Sums duration times total amplitude over the keypoints, cutting off at the given time. With
// durations 0.5 and 1.0 and amplitude sums 2 and 1, one second gives 0.5 * 2 + 0.5 * 1 = 1.5. A
// remainder of a millisecond or less is ignored, and a record shorter than the given time counts
// only as far as it lasts.
float NoteAmplitudes::calculateTotalEnergy(float seconds) const
{
    float elapsed = 0.0f;
    float energy = 0.0f;
    for (size_t keypoint = 0; keypoint < m_keypointCount && seconds - 0.001f > elapsed; ++keypoint) {
        const float duration = std::min(seconds - elapsed, m_keypointDurations[keypoint]);
        elapsed += duration;
        float sum = 0.0f;
        for (size_t overtone = 0; overtone < m_overtoneCount; ++overtone)
            sum += amplitude(unsigned(keypoint), unsigned(overtone));
        energy += duration * sum;
    }
    return energy;
}

void Definition::unifyNoteVolumes(int radius, float seconds)
{
    // A negative radius counts as 0, where the window is the note itself and its energy stays as
    // it is.
    for (int volume = 0; volume < levelCount; ++volume)
        unifyNotesForVolume(Toneforge::Volume(volume), std::max(radius, 0), seconds);
}

// Scales each note so that its energy becomes the mean of the notes within radius. Energies 1, 2
// and 6 with radius 1 give the middle note a mean of 3 and so a factor of 1.5.
void Definition::unifyNotesForVolume(Toneforge::Volume volume, int radius, float seconds)
{
    // Every note's energy before any is scaled, so the order of the scaling does not matter.
    std::array<float, noteNumberCount> energies {};
    for (int note = 0; note < noteNumberCount; ++note)
        energies[size_t(note)] = m_pitches[size_t(note)].amplitudesByVolume(volume).calculateTotalEnergy(seconds);
    for (int note = 0; note < noteNumberCount; ++note) {
        NoteAmplitudes& record = m_pitches[size_t(note)].amplitudesByVolume(volume);
        if (record.isEmpty())
            continue;
        // The window is cut at the ends of the note range: note 0 with radius 2 averages notes 0
        // to 2. An empty neighbour adds no energy but still counts in the divisor.
        const int first = std::max(note - radius, 0);
        const int last = std::min(note + radius, noteNumberCount - 1);
        float sum = 0.0f;
        for (int neighbour = first; neighbour <= last; ++neighbour)
            sum += energies[size_t(neighbour)];
        const float mean = sum / float(last - first + 1);
        const float energy = energies[size_t(note)];
        // Written as a negation so that NaN is caught along with 0. The note keeps its amplitudes,
        // since no factor could bring it to the mean.
        if (!(energy > 0.0f)) {
            Basalt::Trace::warning("OvertoneDynamics::Definition::unifyNotesForVolume # No energy in note %s",
                Toneforge::noteNumberToString(Toneforge::NoteNumber(note)).c_str());
            continue;
        }
        record.scaleAmplitudes(mean / energy);
    }
}

// Fills the gaps between recorded notes, level by level, and returns how many records it filled.
// Notes without a record on both sides stay empty, as nothing is extrapolated.
int Definition::interpolateMissingNoteNumbers()
{
    int filled = 0;
    for (int volume = 0; volume < levelCount; ++volume) {
        const auto level = unsigned(volume);
        // The first and the last note have no neighbour on one side, so they could not be filled
        // anyway.
        for (int note = 1; note < noteNumberCount - 1; ++note) {
            NoteAmplitudes& record = m_pitches[size_t(note)].amplitudesByVolume(level);
            if (record.isDefined())
                continue;
            // The pass runs upward, so the note found below may be one it has just filled. With 60
            // and 63 recorded in the same shape, 61 takes half of each; 62 then averages 61 and
            // 63, which makes a quarter of 60 and three quarters of 63.
            int below = note - 1;
            while (below >= 0 && m_pitches[size_t(below)].amplitudesByVolume(level).isEmpty())
                --below;
            int above = note + 1;
            while (above < noteNumberCount && m_pitches[size_t(above)].amplitudesByVolume(level).isEmpty())
                ++above;
            if (below < 0 || above >= noteNumberCount)
                continue;
            record.interpolate(m_pitches[size_t(below)].amplitudesByVolume(level), 0.5f,
                m_pitches[size_t(above)].amplitudesByVolume(level), 0.5f);
            ++filled;
        }
    }
    return filled;
}

bool Definition::hasNoteDefitionsForVolume(Toneforge::Volume volume) const
{
    return std::any_of(m_pitches.begin(), m_pitches.end(),
        [volume](const PitchAmplitudes& pitch) { return pitch.amplitudesByVolume(volume).isDefined(); });
}

void Definition::interpolateMissingVolumes()
{
    for (int volume = 0; volume < levelCount; ++volume) {
        // A single defined note is enough for a level to be left alone here. A level filled
        // earlier in this loop serves as a source for the later ones.
        if (!hasNoteDefitionsForVolume(Toneforge::Volume(volume)))
            interpolateVolume(volume);
    }
}

// Searches outward for the nearest level with notes on each side and interpolates when both exist.
// With only one side it copies, scaling by 0.8 per level downward or by the reciprocal 1.25 per
// level upward: a source two levels above gives 0.64, one two levels below 1.5625.
void Definition::interpolateVolume(int destination)
{
    int below = destination - 1;
    while (below >= 0 && !hasNoteDefitionsForVolume(Toneforge::Volume(below)))
        --below;
    int above = destination + 1;
    while (above < levelCount && !hasNoteDefitionsForVolume(Toneforge::Volume(above)))
        ++above;
    int count = 0;
    if (below >= 0 && above < levelCount)
        count = interpolateAmplitudes(destination, below, above);
    else if (above < levelCount)
        count = copyAmplitudesToVolume(destination, above, std::pow(0.8f, float(above - destination)));
    else if (below >= 0)
        count = copyAmplitudesToVolume(destination, below, std::pow(1.25f, float(destination - below)));
    // With no level recorded at all there is nothing to fill from.
    Basalt::Trace::debug("OvertoneDynamics::Definition::interpolateVolume # dest = %d, below = %d, above = %d, "
                         "gotNotes = %d",
        destination, below, above, count);
    // This is also reached when both levels have notes but no note in common; there is no fallback
    // to copying from one of them.
    if (count == 0)
        Basalt::Trace::error("OvertoneDynamics::Definition::interpolateVolume # Did not get any notes for volume %s",
            Toneforge::volumeToString(Toneforge::Volume(destination)));
}

// Source and destination must differ, or the recorded amplitudes themselves would be scaled.
// interpolateVolume() ensures this by starting its searches one level away from the destination.
int Definition::copyAmplitudesToVolume(int destination, int source, float factor)
{
    int copied = 0;
    for (PitchAmplitudes& pitch : m_pitches) {
        const NoteAmplitudes& from = pitch.amplitudesByVolume(unsigned(source));
        if (from.isEmpty())
            continue;
        NoteAmplitudes& to = pitch.amplitudesByVolume(unsigned(destination));
        to = from;
        // The assignment also copied the volume of the source level.
        to.setVolume(destination);
        to.scaleAmplitudes(factor);
        ++copied;
    }
    return copied;
}

int Definition::interpolateAmplitudes(int destination, int below, int above)
{
    // The weight of the lower level, larger the closer the destination is to it. Destination 3
    // between levels 2 and 6 gives 3 / 4 = 0.75, which leaves 0.25 for level 6.
    const float x = float(above - destination) / float(above - below);
    int interpolated = 0;
    for (PitchAmplitudes& pitch : m_pitches) {
        const NoteAmplitudes& lower = pitch.amplitudesByVolume(unsigned(below));
        const NoteAmplitudes& upper = pitch.amplitudesByVolume(unsigned(above));
        if (lower.isEmpty() || upper.isEmpty())
            continue;
        // The lower level goes first, so its keypoints and overtone count shape the new record.
        pitch.amplitudesByVolume(unsigned(destination)).interpolate(lower, x, upper, 1.0f - x);
        ++interpolated;
    }
    return interpolated;
}

} // namespace Timbrekit
