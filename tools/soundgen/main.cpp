// soundgen: synthesises the game's sound effects and its two looping music tracks as WAV files.
//   soundgen OUT_DIR
// Every sound is made from a few oscillators and envelopes, deterministically, so the build
// produces the same files every time and nothing large lives in the repository.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace {

// Renders effects and music into mono buffers of doubles, then converts them to 16-bit samples and
// saves them. A recipe in Sounds starts from Silence, which fixes its length; Tone, Thump and
// NoiseBurst add into that buffer, so layers mix by summing and may pass 1.0 on the way. ToClip
// brings the result back into range before main encodes it. These steps share kRate, which turns
// seconds into sample counts, sets the phase step and is stored in the clip.
constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

using Buffer = std::vector<double>;

// The sample count is truncated: 0.09 s gives 1984 samples. Sounds added later are cut off at this
// length, as they do not grow the buffer.
Buffer Silence(double seconds) { return Buffer(std::size_t(seconds * kRate), 0.0); }

// Twelve semitones double the frequency, so Note(-12) is 220 Hz and Note(3) about 523 Hz.
double Note(double semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

// Deterministic noise (xorshift), so builds are reproducible.
struct Noise {
  // The seed must not be zero, because xorshift would then return zero for ever.
  std::uint32_t s = 2463534242u;
  double Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return double(s) / 4294967295.0 * 2.0 - 1.0;
  }
};

// Adds a tone with an attack/decay envelope at `start` seconds.
void Tone(Buffer& b, double start, double dur, double f0, double f1, double amp, double attack = 0.005,
          double decay = -1, int shape = 0) {
  // A negative decay means the full duration. The envelope falls to e^-5, under 1%, once `decay`
  // seconds have passed after the attack.
  if (decay < 0) decay = dur;
  const std::size_t s0 = std::size_t(start * kRate);
  const std::size_t n = std::size_t(dur * kRate);
  double phase = 0;
  // A zero duration gives n = 0, so the division by dur below is not reached.
  for (std::size_t i = 0; i < n && s0 + i < b.size(); ++i) {
    const double t = double(i) / kRate;
    const double f = f0 + (f1 - f0) * (t / dur);
    // Phase is summed step by step because the frequency may slide from f0 to f1. Computing it as
    // frequency times elapsed time would bend the sweep past f1.
    phase += 2 * kPi * f / kRate;
    // With an attack of 0 the first branch is not taken, which avoids dividing by zero.
    double env = t < attack ? t / attack : std::exp(-(t - attack) * 5.0 / decay);
    if (dur - t < 0.01) env *= (dur - t) / 0.01;  // no click at the end
    double v;
    switch (shape) {
      case 1: v = std::sin(phase) > 0 ? 0.6 : -0.6; break;                   // square
      case 2: v = 2.0 * (std::fmod(phase / (2 * kPi), 1.0)) - 1.0; v *= 0.5; break;  // saw
      // The partials at 2.01 and 3.7 times the base are not whole multiples, which gives the
      // metallic colour. They can add up to 1.55, and the 0.6 factor brings that to 0.93.
      case 3: v = std::sin(phase) + 0.35 * std::sin(2.01 * phase) + 0.2 * std::sin(3.7 * phase); v *= 0.6; break;  // bell
      default: v = std::sin(phase);
    }
    b[s0 + i] += amp * env * v;
  }
}

void Thump(Buffer& b, double start, double dur, double amp, double f0 = 120, double f1 = 45) {
  // Halving the decay takes the envelope to about e^-10 by the end, so the drop in pitch is heard
  // mainly at the start.
  Tone(b, start, dur, f0, f1, amp, 0.002, dur * 0.5);
}

void NoiseBurst(Buffer& b, double start, double dur, double amp, double lowpass = 0.2) {
  // A fresh generator per burst means that each one uses the same noise sequence, whatever was
  // rendered before it.
  Noise n;
  double y = 0;
  const std::size_t s0 = std::size_t(start * kRate);
  const std::size_t len = std::size_t(dur * kRate);
  for (std::size_t i = 0; i < len && s0 + i < b.size(); ++i) {
    const double t = double(i) / kRate;
    // One-pole low-pass filter: y moves by the fraction `lowpass` towards the new noise value. At
    // 1 the noise passes unchanged; smaller values sound duller and also quieter.
    y += lowpass * (n.Next() - y);
    b[s0 + i] += amp * std::exp(-t * 6.0 / dur) * y;
  }
}

engine::AudioClip ToClip(const Buffer& b, const std::string& name) {
  double peak = 0;
  for (double v : b) peak = std::max(peak, std::fabs(v));
  // Loud buffers are only scaled down and quiet ones keep their level. A peak of 1.9 gives a gain
  // of 0.5, so that sample becomes 0.95 and is stored as 31129.
  const double gain = peak > 0.95 ? 0.95 / peak : 1.0;
  engine::AudioClip clip;
  clip.name = name;
  clip.frequency = kRate;
  clip.channels = 1;
  clip.samples.reserve(b.size());
  for (double v : b) clip.samples.push_back(std::int16_t(std::lround(std::clamp(v * gain, -1.0, 1.0) * 32767.0)));
  return clip;
}

// A looping track: chords and a bass line over `bars` bars; the tail is cross-faded into the
// start so the loop point is seamless.
Buffer Music(const std::vector<std::vector<int>>& chords, int bars, double bpm, double leadAmp, int leadShape,
             const std::vector<int>& melody) {
  const double beat = 60.0 / bpm;
  const double bar = beat * 4;
  // The extra second leaves room past the loop end, which is folded back below.
  Buffer b = Silence(bar * bars + 1.0);
  for (int i = 0; i < bars; ++i) {
    // Chords repeat when there are fewer than bars, so four chords over 8 bars play twice. Both
    // `chords` and `melody` must be non-empty, as their sizes are used as divisors, and a chord
    // needs at least one note for the bass.
    const auto& chord = chords[std::size_t(i) % chords.size()];
    const double t = i * bar;
    for (int k = 0; k < 4; ++k) Thump(b, t + k * beat, 0.25, k % 2 ? 0.25 : 0.4);
    for (int k = 0; k < 8; ++k) NoiseBurst(b, t + k * beat / 2, 0.05, 0.05, 0.6);
    for (int note : chord) Tone(b, t, bar, Note(note), Note(note), 0.09, 0.05, bar * 1.5, 0);
    // The bass plays the chord's first note an octave down, struck once for each half of the bar.
    Tone(b, t, beat * 2, Note(chord[0] - 12), Note(chord[0] - 12), 0.22, 0.01, beat * 2, 2);
    Tone(b, t + beat * 2, beat * 2, Note(chord[0] - 12), Note(chord[0] - 12), 0.22, 0.01, beat * 2, 2);
    for (int k = 0; k < 8; ++k) {
      // The melody runs in half-beat steps, eight to a bar, and wraps: with 32 entries, bar index
      // 4 starts again at entry 0.
      int m = melody[std::size_t(i * 8 + k) % melody.size()];
      // 99 marks a rest, so it cannot be used as a pitch.
      if (m == 99) continue;
      Tone(b, t + k * beat / 2, beat / 2, Note(m), Note(m), leadAmp, 0.01, beat / 2, leadShape);
    }
  }
  // Fold the overhang past the loop end back onto the start.
  const std::size_t loopLen = std::size_t(bar * bars * kRate);
  // This must come before the resize, which discards the overhang. At 128 bpm, 8 bars last 15 s,
  // so loopLen is 330750 and sample 330750 is added to sample 0.
  for (std::size_t i = loopLen; i < b.size(); ++i) b[i - loopLen] += b[i];
  b.resize(loopLen);
  return b;
}

struct Sound {
  std::string file;
  // Synthesis is deferred until main calls this, so the full set of buffers is not held in memory
  // at once.
  std::function<Buffer()> make;
};

std::vector<Sound> Sounds() {
  std::vector<Sound> s;
  s.push_back({"btn.wav", [] {
                 Buffer b = Silence(0.09);
                 Tone(b, 0, 0.09, 1400, 900, 0.6, 0.002, 0.04);
                 return b;
               }});
  s.push_back({"countdown.wav", [] {
                 Buffer b = Silence(0.35);
                 Tone(b, 0, 0.35, Note(3), Note(3), 0.6, 0.005, 0.25, 1);
                 return b;
               }});
  s.push_back({"bianshen.wav", [] {  // disguise change: a rising shimmer and a pop
                 Buffer b = Silence(0.8);
                 Tone(b, 0, 0.6, 300, 1600, 0.4, 0.02, 0.6, 0);
                 Tone(b, 0.05, 0.55, 450, 2400, 0.2, 0.02, 0.55, 3);
                 NoiseBurst(b, 0.55, 0.25, 0.5, 0.5);
                 return b;
               }});
  s.push_back({"laolong.wav", [] {  // cage: metallic clang
                 Buffer b = Silence(0.9);
                 Tone(b, 0, 0.9, 523, 523, 0.35, 0.001, 0.5, 3);
                 Tone(b, 0, 0.9, 1187, 1187, 0.25, 0.001, 0.35, 3);
                 Thump(b, 0, 0.2, 0.5, 200, 80);
                 return b;
               }});
  s.push_back({"datie.wav", [] {  // a strike: thump and crack
                 Buffer b = Silence(0.35);
                 Thump(b, 0, 0.3, 0.8, 160, 40);
                 NoiseBurst(b, 0, 0.12, 0.6, 0.7);
                 return b;
               }});
  s.push_back({"hit.wav", [] {  // a strike lands on someone or something: a sharp smack with a ring
                 Buffer b = Silence(0.3);
                 NoiseBurst(b, 0, 0.05, 0.8, 0.9);
                 Thump(b, 0, 0.12, 0.6, 260, 90);
                 Tone(b, 0.01, 0.25, 1800, 1500, 0.25, 0.001, 0.2, 3);
                 return b;
               }});
  s.push_back({"capture.wav", [] {  // a hider is caught: a crash, then a rising fanfare
                 Buffer b = Silence(1.1);
                 Thump(b, 0, 0.35, 0.9, 200, 40);
                 NoiseBurst(b, 0, 0.25, 0.7, 0.5);
                 const int notes[] = {0, 4, 7, 12};
                 for (int i = 0; i < 4; ++i) Tone(b, 0.12 + i * 0.09, 0.5, Note(notes[i] + 3), Note(notes[i] + 3), 0.32, 0.004, 0.4, 1);
                 return b;
               }});
  s.push_back({"run.wav", [] {  // two light footsteps
                 Buffer b = Silence(0.42);
                 // The second step starts at 0.21 s, half the clip length, so the steps stay
                 // evenly spaced when the clip is repeated.
                 NoiseBurst(b, 0.0, 0.08, 0.7, 0.15);
                 Thump(b, 0.0, 0.08, 0.3, 110, 60);
                 NoiseBurst(b, 0.21, 0.08, 0.6, 0.15);
                 Thump(b, 0.21, 0.08, 0.25, 100, 55);
                 return b;
               }});
  s.push_back({"run2.wav", [] {  // heavier footsteps (hunters)
                 Buffer b = Silence(0.5);
                 NoiseBurst(b, 0.0, 0.1, 0.6, 0.08);
                 Thump(b, 0.0, 0.12, 0.6, 90, 40);
                 NoiseBurst(b, 0.25, 0.1, 0.5, 0.08);
                 Thump(b, 0.25, 0.12, 0.55, 85, 38);
                 return b;
               }});
  s.push_back({"xintiao.wav", [] {  // heartbeat: lub-dub
                 Buffer b = Silence(0.8);
                 Thump(b, 0.0, 0.15, 0.9, 70, 40);
                 Thump(b, 0.18, 0.13, 0.7, 65, 38);
                 return b;
               }});
  s.push_back({"gamewin.wav", [] {
                 Buffer b = Silence(1.6);
                 const int notes[] = {3, 7, 10, 15};
                 for (int i = 0; i < 4; ++i) Tone(b, i * 0.15, 0.9, Note(notes[i]), Note(notes[i]), 0.35, 0.01, 0.7, 3);
                 Tone(b, 0.6, 1.0, Note(15), Note(15), 0.3, 0.02, 1.0, 0);
                 return b;
               }});
  s.push_back({"gamefail.wav", [] {
                 Buffer b = Silence(1.6);
                 const int notes[] = {7, 6, 5, 4};
                 for (int i = 0; i < 4; ++i) Tone(b, i * 0.3, 0.5, Note(notes[i] - 12), Note(notes[i] - 12), 0.4, 0.01, 0.5, 2);
                 // Carries the falling line on: the loop ends on Note(-8), and this slides from
                 // Note(-9) to Note(-10), finishing with the buffer at 1.6 s.
                 Tone(b, 1.2, 0.4, Note(-9), Note(-10), 0.4, 0.01, 0.4, 2);
                 return b;
               }});
  // Capture counts "1" to "5": n rising chimes.
  for (int n = 1; n <= 5; ++n) {
    // n is captured by value because the lambda runs after this loop has ended.
    s.push_back({std::to_string(n) + ".wav", [n] {
                   // Chimes start 0.12 s apart and last 0.25 s. For n = 3 the last one ends at
                   // 0.49 s in a 0.61 s buffer.
                   Buffer b = Silence(0.25 + 0.12 * n);
                   for (int i = 0; i < n; ++i) Tone(b, i * 0.12, 0.25, Note(7 + 2 * i), Note(7 + 2 * i), 0.4, 0.003, 0.2, 3);
                   return b;
                 }});
  }
  s.push_back({"bg1.wav", [] {  // the main screen: bright and easy, 8 bars
                 return Music({{0, 4, 7}, {-3, 0, 4}, {-7, -3, 0}, {-5, -1, 2}}, 8, 112, 0.12, 3,
                              {12, 99, 16, 19, 16, 99, 14, 12, 9, 99, 12, 16, 14, 12, 9, 99, 5, 7, 9, 12, 9, 7, 5, 99, 7, 99, 11, 14, 11, 7, 99, 99});
               }});
  s.push_back({"bg2.wav", [] {  // the match: tense minor groove, 8 bars
                 return Music({{-3, 0, 4}, {-3, 0, 4}, {-7, -3, 0}, {-8, -4, -1}}, 8, 128, 0.1, 1,
                              {9, 99, 9, 12, 99, 11, 9, 99, 9, 99, 7, 5, 4, 99, 99, 99, 5, 99, 5, 9, 99, 7, 5, 99, 4, 99, 8, 11, 8, 4, 99, 99});
               }});
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: soundgen OUT_DIR\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path out = argv[1];
  std::error_code ec;
  // The error_code overloads report failure through ec instead of throwing, so main can print the
  // path and return 1.
  fs::create_directories(out, ec);
  if (ec) {
    std::fprintf(stderr, "soundgen: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
    return 1;
  }
  for (const auto& s : Sounds()) {
    const std::string bytes = ToClip(s.make(), s.file).EncodeWav();
    const fs::path tmp = out / (s.file + ".tmp");
    {
      // The inner block closes the stream, flushing its buffer, before the file is renamed.
      std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
      f.write(bytes.data(), std::streamsize(bytes.size()));
      if (!f) {
        std::fprintf(stderr, "soundgen: cannot write %s\n", tmp.c_str());
        return 1;
      }
    }
    // Renaming within one folder replaces an earlier file of that name. A failure stops the run,
    // and sounds already renamed stay in place.
    fs::rename(tmp, out / s.file, ec);
    if (ec) {
      std::fprintf(stderr, "soundgen: cannot rename %s: %s\n", tmp.c_str(), ec.message().c_str());
      return 1;
    }
  }
  return 0;
}
