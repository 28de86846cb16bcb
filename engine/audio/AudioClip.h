#pragma once
// A decoded sound: interleaved signed 16-bit samples.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Asset.h"

namespace engine {

class AudioClip : public Asset {
 public:
  std::string name;
  int frequency = 0;                 // sample frames per second
  int channels = 0;                  // 1 mono, 2 stereo
  std::vector<std::int16_t> samples;  // interleaved, frames * channels values

  std::size_t frames() const { return channels > 0 ? samples.size() / std::size_t(channels) : 0; }
  // Duration in seconds ("length" of the clip).
  float length() const { return frequency > 0 ? float(double(frames()) / frequency) : 0.0f; }
  double duration() const { return frequency > 0 ? double(frames()) / frequency : 0.0; }

  // Decodes a RIFF/WAVE file (whatever SDL reads: PCM 8/16/24/32-bit, 32-bit float, ADPCM,
  // A-law, mu-law; up to 8 channels);
  // null on failure, with `error` set.
  static std::shared_ptr<AudioClip> DecodeWav(const std::string& bytes, const std::string& name,
                                              std::string* error = nullptr);
  // Decodes an Ogg Vorbis file; null on failure, with `error` set.
  static std::shared_ptr<AudioClip> DecodeOgg(const std::string& bytes, const std::string& name,
                                              std::string* error = nullptr);
  // Encodes as a 16-bit PCM WAV file.
  std::string EncodeWav() const;
};

}  // namespace engine
