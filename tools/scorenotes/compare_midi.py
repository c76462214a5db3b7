#!/usr/bin/python3
"""Compares the notes our reader makes of MusicXML files with the notation program's MIDI export.

    compare_midi.py --scorenotes build/bin/scorenotes --cache DIR [--expect FILE] PATH...

PATH is a MusicXML file or a folder of them. For every file the notation program (mscore3, run
offscreen) writes a MIDI file into the cache; our notes come from scorenotes (the sequencer's path).
A note of ours matches one of theirs with the same key whose onset lies within 1 ms. A file
without any tempo mark is compared at the ratio of the two default tempos, and so are the bars
before a file's first tempo mark.

Differences that are the notation program's own way of playing are classified, not counted:
ornaments it writes out, its grace-note timing, rolled chords, unisons it merges, and the length it
gives a fermata (later notes then keep one shift). Each file gets a line: notes ours, theirs,
matched, timed notes matched, and a verdict: "agrees", "agrees except <classes>", or "DIFFERS".

With --expect, the file lists "name<TAB>reason" lines of files known to differ; the exit status is
1 when a file differs that is not listed there, or a listed one now agrees (so the list stays
true). Without it, the exit status is 1 when any file differs. Exit status 77 when mscore3 or mido
is missing.
"""

import argparse
import bisect
import concurrent.futures
import hashlib
import os
import re
import shutil
import subprocess
import sys

try:
    import mido
except ImportError:
    mido = None

TOLERANCE = 0.001
OUR_DEFAULT_QPM = 100.0
THEIR_DEFAULT_TEMPO = 500000  # microseconds a quarter: 120 a minute
GLISSANDO_TAGS = ("<glissando", "<slide")
ORNAMENT_TAGS = ("trill-mark", "mordent", "inverted-mordent", "turn", "inverted-turn", "delayed-turn",
                 "shake", "schleifer", "wavy-line", "tremolo", "haydn", "vertical-turn")


def notation_program():
    for name in ("mscore3", "musescore3", "mscore", "musescore"):
        path = shutil.which(name)
        if path:
            return path
    return None


def export_midi(program, xml_path, cache):
    with open(xml_path, "rb") as f:
        digest = hashlib.sha1(f.read()).hexdigest()[:16]
    out = os.path.join(cache, digest + ".mid")
    if not os.path.exists(out):
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        try:
            subprocess.run([program, "-o", out, xml_path], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=120, check=False)
        except subprocess.TimeoutExpired:
            return None
    return out if os.path.exists(out) else None


def first_tempo_tick(midi):
    """The tick of the first tempo that is not the notation program's own default at the start."""
    for track in midi.tracks:
        tick = 0
        for message in track:
            tick += message.time
            if message.type == "set_tempo" and not (tick == 0 and message.tempo == THEIR_DEFAULT_TEMPO):
                return tick
    return None


def has_tempo_mark(xml_text):
    return re.search(r"<sound[^>]*\btempo=", xml_text) is not None or "<metronome" in xml_text


def first_bar_has_tempo(xml_text):
    first = re.search(r"<measure\b.*?</measure>", xml_text, re.S)
    return first is not None and has_tempo_mark(first.group(0))


def their_notes(midi_path, xml_text):
    """(key, onset, length) of every note in the MIDI file, the tempo before the file's first mark
    replaced by ours."""
    midi = mido.MidiFile(midi_path)
    ticks_per_quarter = midi.ticks_per_beat
    tempos = []  # (tick, microseconds a quarter)
    events = []  # (tick, on, channel, key)
    for track in midi.tracks:
        tick = 0
        for message in track:
            tick += message.time
            if message.type == "set_tempo":
                tempos.append((tick, message.tempo))
            elif message.type == "note_on" and message.velocity > 0:
                events.append((tick, True, message.channel, message.note))
            elif message.type == "note_off" or (message.type == "note_on" and message.velocity == 0):
                events.append((tick, False, message.channel, message.note))
    ours_default = int(round(60e6 / OUR_DEFAULT_QPM))
    if not first_bar_has_tempo(xml_text):
        marked = first_tempo_tick(midi) if has_tempo_mark(xml_text) else None
        tempos = [(t, ours_default if (marked is None or t < marked) and v == THEIR_DEFAULT_TEMPO else v)
                  for t, v in tempos]
        tempos.append((0, ours_default))
    tempos.sort(key=lambda x: x[0])
    if not tempos or tempos[0][0] != 0:
        tempos.insert(0, (0, THEIR_DEFAULT_TEMPO))
    # Later entries at one tick win.
    merged = []
    for t, v in tempos:
        if merged and merged[-1][0] == t:
            merged[-1] = (t, v)
        else:
            merged.append((t, v))
    starts = [0.0]
    for i in range(1, len(merged)):
        span = merged[i][0] - merged[i - 1][0]
        starts.append(starts[-1] + span * merged[i - 1][1] / 1e6 / ticks_per_quarter)
    tempo_ticks = [t for t, _ in merged]

    def seconds(tick):
        i = bisect.bisect_right(tempo_ticks, tick) - 1
        return starts[i] + (tick - merged[i][0]) * merged[i][1] / 1e6 / ticks_per_quarter

    events.sort(key=lambda e: (e[0], e[1]))  # offs before ons at one tick
    open_notes = {}
    notes = []
    for tick, on, channel, key in events:
        if on:
            open_notes.setdefault((channel, key), []).append(tick)
        elif open_notes.get((channel, key)):
            start = open_notes[(channel, key)].pop(0)
            notes.append((key, seconds(start), seconds(tick) - seconds(start)))
    return sorted(notes, key=lambda n: (n[1], n[0]))


def our_notes(scorenotes, paths):
    """{path: {"seq": [...], "timed": [...], "mark": [...], "error": bool}} from one run."""
    result = {p: {"seq": [], "timed": [], "mark": [], "error": False} for p in paths}
    run = subprocess.run([scorenotes] + paths, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                         check=False)
    for line in run.stdout.splitlines():
        fields = line.split("\t")
        if fields[0] == "error":
            result[fields[1]]["error"] = True
        elif fields[0] in ("seq", "timed"):
            result[fields[1]][fields[0]].append((int(fields[2]), float(fields[3]), float(fields[4])))
        elif fields[0] == "mark":
            result[fields[1]]["mark"].append((fields[2], float(fields[3]), float(fields[4])))
    return result


def match(ours, theirs, shifts=()):
    """Greedy match by key and onset; shifts are (from seconds, offset) pairs added to our onsets
    from that time on. Returns (matched, unmatched ours, unmatched theirs)."""
    def shifted(t):
        offset = 0.0
        for start, value in shifts:
            if t >= start - TOLERANCE:
                offset = value
        return t + offset

    by_key = {}
    for i, (key, onset, _) in enumerate(theirs):
        by_key.setdefault(key, []).append((onset, i))
    used = set()
    unmatched_ours = []
    matched = 0
    for note in ours:
        key, onset, _ = note
        target = shifted(onset)
        best = None
        for their_onset, i in by_key.get(key, []):
            if i in used or abs(their_onset - target) > TOLERANCE:
                continue
            if best is None or abs(their_onset - target) < abs(theirs[best][1] - target):
                best = i
        if best is None:
            unmatched_ours.append(note)
        else:
            used.add(best)
            matched += 1
    unmatched_theirs = [n for i, n in enumerate(theirs) if i not in used]
    return matched, unmatched_ours, unmatched_theirs


def fermata_shifts(ours, theirs, marks):
    """The shifts after each fermata that make the most later notes match."""
    held = sorted({(begin, end) for kind, begin, end in marks if kind == "fermata"}, key=lambda x: x[1])
    shifts = []
    for begin, end in held:
        best = (match(ours, theirs, shifts)[0], None)
        later_ours = [n for n in ours if n[1] >= end - TOLERANCE]
        later_theirs = [n for n in theirs if n[1] > begin + TOLERANCE]
        if not later_ours or not later_theirs:
            continue
        first = later_ours[0]
        for their in later_theirs[:16]:
            if their[0] != first[0]:
                continue
            candidate = shifts + [(end, their[1] - first[1])]
            count = match(ours, theirs, candidate)[0]
            if count > best[0]:
                best = (count, candidate)
        if best[1] is not None:
            shifts = best[1]
    return shifts


def classify(note, side, ours, theirs, marks, xml_text):
    key, onset, length = note
    near = lambda a, b, within: abs(a - b) <= within
    for kind, begin, end in marks:
        if kind == "grace" and begin - 1.0 <= onset <= end + 1.0:
            return "grace timing"
        if kind == "arpeggio" and near(onset, begin, 0.5):
            return "rolled arpeggio"
        if kind == "ornament" and begin - 0.05 <= onset <= end + 0.05:
            return "ornament written out"
    if any(tag in xml_text for tag in ORNAMENT_TAGS):
        # A written-out ornament circles the written note: keys near it, while it sounds.
        others = theirs if side == "ours" else ours
        for other_key, other_onset, other_length in others + (ours if side == "theirs" else theirs):
            if abs(other_key - key) <= 4 and other_onset - 0.05 <= onset <= other_onset + max(other_length, 0.05):
                if (other_key, other_onset, other_length) != note:
                    return "ornament written out"
    if side == "theirs" and any(tag in xml_text for tag in GLISSANDO_TAGS):
        # A glissando written out runs through the keys between the notes it joins.
        around = [n[0] for n in ours if n[1] - 1.5 <= onset <= n[1] + n[2] + 1.5]
        if around and min(around) <= key <= max(around):
            return "ornament written out"
    if side == "ours":
        # Two of our notes of one key sounding at once are one note in MIDI.
        same = [n for n in ours if n[0] == key and n[1] - TOLERANCE <= onset <= n[1] + max(n[2], TOLERANCE)]
        if len(same) >= 2:
            return "unison merged"
    if "arpeggiate" in xml_text:
        # A rolled chord starts its notes one after the other, a little after where they are written.
        others = theirs if side == "ours" else ours
        sign = 1.0 if side == "ours" else -1.0
        if any(n[0] == key and 0.0 < sign * (n[1] - onset) <= 0.3 for n in others):
            return "rolled arpeggio"
    return None


def compare(path, ours, theirs, marks, xml_text):
    matched, unmatched_ours, unmatched_theirs = match(ours, theirs)
    shifts = []
    if (unmatched_ours or unmatched_theirs) and any(kind == "fermata" for kind, _, _ in marks):
        shifts = fermata_shifts(ours, theirs, marks)
        if shifts:
            matched, unmatched_ours, unmatched_theirs = match(ours, theirs, shifts)
    classes = set()
    if any(abs(offset) > TOLERANCE for _, offset in shifts):
        classes.add("fermata length")
    unexplained = {"ours": [], "theirs": []}
    for side, notes in (("ours", unmatched_ours), ("theirs", unmatched_theirs)):
        for note in notes:
            found = classify(note, side, ours, theirs, marks, xml_text)
            if found:
                classes.add(found)
            else:
                unexplained[side].append(note)
    if unexplained["ours"] or unexplained["theirs"]:
        verdict = "DIFFERS"
    elif classes:
        verdict = "agrees except " + ", ".join(sorted(classes))
    else:
        verdict = "agrees"
    return matched, verdict, unexplained["ours"], unexplained["theirs"]


def collect(paths):
    files = []
    for path in paths:
        if os.path.isdir(path):
            for name in sorted(os.listdir(path)):
                if name.endswith((".xml", ".musicxml")):
                    files.append(os.path.join(path, name))
        else:
            files.append(path)
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scorenotes", required=True)
    parser.add_argument("--cache", required=True)
    parser.add_argument("--expect")
    parser.add_argument("--verbose", action="store_true", help="list the notes that differ")
    parser.add_argument("paths", nargs="+")
    args = parser.parse_args()
    program = notation_program()
    if mido is None or program is None:
        print("compare_midi: needs mscore3 and python3-mido (scripts/setup installs both); not compared")
        return 77
    os.makedirs(args.cache, exist_ok=True)
    expected = {}
    if args.expect:
        with open(args.expect, encoding="utf-8") as f:
            for line in f:
                if line.strip() and not line.startswith("#"):
                    name, _, reason = line.rstrip("\n").partition("\t")
                    expected[name] = reason
    files = collect(args.paths)
    ours_all = our_notes(args.scorenotes, files)
    # The exports are cached by content, and made a few at a time.
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        midis = dict(zip(files, pool.map(lambda path: export_midi(program, path, args.cache), files)))
    counts = {"agree": 0, "classified": 0, "differ": 0, "unread": 0}
    failures = []
    print("file\tours\ttheirs\tmatched\ttimed\tverdict")
    for path in files:
        name = os.path.basename(path)
        with open(path, encoding="utf-8", errors="replace") as f:
            xml_text = f.read()
        mine = ours_all[path]
        midi = midis[path]
        if mine["error"] or midi is None:
            theirs = their_notes(midi, xml_text) if midi else []
            verdict = "no notes either side" if not theirs else "UNREAD by us"
            print(f"{name}\t-\t{len(theirs)}\t-\t-\t{verdict}")
            counts["unread"] += 1
            if theirs and name not in expected:
                failures.append(name)
            continue
        theirs = their_notes(midi, xml_text)
        matched, verdict, miss_ours, miss_theirs = compare(path, mine["seq"], theirs, mine["mark"], xml_text)
        timed_matched = match(mine["timed"], theirs)[0]
        if verdict == "DIFFERS" and name in expected:
            verdict = "DIFFERS (known: " + expected[name] + ")"
        print(f"{name}\t{len(mine['seq'])}\t{len(theirs)}\t{matched}\t{timed_matched}/{len(mine['timed'])}\t{verdict}")
        if args.verbose:
            for note in miss_ours[:12]:
                print(f"    ours only   key {note[0]:3d} at {note[1]:8.3f} for {note[2]:.3f}")
            for note in miss_theirs[:12]:
                print(f"    theirs only key {note[0]:3d} at {note[1]:8.3f} for {note[2]:.3f}")
        if verdict.startswith("DIFFERS"):
            counts["differ"] += 1
            if name not in expected:
                failures.append(name)
        else:
            counts["classified" if classes_in(verdict) else "agree"] += 1
            if name in expected:
                failures.append(name + " (listed as differing, now agrees)")
    print(f"summary: {counts['agree']} agree, {counts['classified']} agree but for the notation program's "
          f"own playing, {counts['differ']} differ, {counts['unread']} not read")
    if failures:
        print("unexpected: " + ", ".join(failures))
        return 1
    return 0


def classes_in(verdict):
    return verdict.startswith("agrees except")


if __name__ == "__main__":
    sys.exit(main())
