#include "engine/audio/AudioClip.h"

#include <cstdlib>
#include <cstring>

#define STB_VORBIS_HEADER_ONLY  // the implementation is in libstb
#include <stb/stb_vorbis.h>

#include "engine/assets/AssetLoaders.h"

namespace engine {
namespace {

std::uint32_t U32(const std::string& b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
         std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}
std::uint16_t U16(const std::string& b, std::size_t at) {
  return std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}
void Put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xff));
}
void Put16(std::string& out, std::uint16_t v) {
  out.push_back(char(v & 0xff));
  out.push_back(char(v >> 8));
}

std::shared_ptr<AudioClip> Fail(std::string* error, const std::string& why) {
  if (error) *error = "bad WAV file: " + why;
  return nullptr;
}

}  // namespace

std::shared_ptr<AudioClip> AudioClip::DecodeWav(const std::string& b, const std::string& name, std::string* error) {
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return Fail(error, "not RIFF/WAVE");
  int format = 0, channels = 0, bits = 0;
  std::uint32_t rate = 0;
  std::size_t dataAt = 0, dataLen = 0;
  bool haveFmt = false, haveData = false;
  std::size_t pos = 12;
  while (pos + 8 <= b.size()) {
    const std::string id = b.substr(pos, 4);
    std::size_t len = U32(b, pos + 4);
    std::size_t body = pos + 8;
    if (len > b.size() - body) {
      if (id != "data") return Fail(error, "chunk " + id + " runs past the end");
      len = b.size() - body;  // a truncated data chunk keeps what is there
    }
    if (id == "fmt ") {
      if (len < 16) return Fail(error, "short fmt chunk");
      format = U16(b, body);
      channels = U16(b, body + 2);
      rate = U32(b, body + 4);
      bits = U16(b, body + 14);
      if (format == 0xFFFE && len >= 26) format = U16(b, body + 24);  // extensible: sub-format tag
      haveFmt = true;
    } else if (id == "data") {
      dataAt = body;
      dataLen = len;
      haveData = true;
    }
    pos = body + len + (len & 1);
  }
  if (!haveFmt || !haveData) return Fail(error, "missing fmt or data chunk");
  if (channels < 1 || channels > 8) return Fail(error, "unsupported channel count " + std::to_string(channels));
  if (rate < 1000 || rate > 384000) return Fail(error, "unsupported sample rate " + std::to_string(rate));
  const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  const bool flt = format == 3 && bits == 32;
  if (!pcm && !flt) return Fail(error, "unsupported encoding " + std::to_string(format) + "/" + std::to_string(bits));

  auto clip = std::make_shared<AudioClip>();
  clip->name = name;
  clip->frequency = int(rate);
  clip->channels = channels;
  const std::size_t bytesPer = std::size_t(bits / 8);
  const std::size_t frameBytes = bytesPer * std::size_t(channels);
  const std::size_t count = (dataLen / frameBytes) * std::size_t(channels);
  clip->samples.resize(count);
  const char* d = b.data() + dataAt;
  for (std::size_t i = 0; i < count; ++i) {
    const char* s = d + i * bytesPer;
    std::int32_t v = 0;
    if (flt) {
      float f;
      std::memcpy(&f, s, 4);
      if (!(f == f)) f = 0;  // NaN
      f = f > 1 ? 1 : (f < -1 ? -1 : f);
      v = std::int32_t(f * 32767.0f);
    } else if (bits == 8) {
      v = (std::int32_t(std::uint8_t(s[0])) - 128) << 8;
    } else if (bits == 16) {
      v = std::int16_t(std::uint16_t(std::uint8_t(s[0]) | std::uint8_t(s[1]) << 8));
    } else if (bits == 24) {
      v = std::int32_t(std::uint32_t(std::uint8_t(s[1])) << 16 | std::uint32_t(std::uint8_t(s[2])) << 24) >> 16;
    } else {
      v = std::int32_t(std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24) >> 16;
    }
    clip->samples[i] = std::int16_t(v);
  }
  return clip;
}

std::shared_ptr<AudioClip> AudioClip::DecodeOgg(const std::string& bytes, const std::string& name, std::string* error) {
  if (bytes.size() < 4 || bytes.compare(0, 4, "OggS") != 0 || bytes.size() > 0x7fffffff) {
    if (error) *error = "bad Ogg file: not an Ogg stream";
    return nullptr;
  }
  int channels = 0, rate = 0;
  short* out = nullptr;
  const int frames = stb_vorbis_decode_memory(reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()),
                                              &channels, &rate, &out);
  if (frames < 0 || !out || channels < 1) {
    std::free(out);
    if (error) *error = "bad Ogg file: cannot decode the Vorbis stream";
    return nullptr;
  }
  auto clip = std::make_shared<AudioClip>();
  clip->name = name;
  clip->frequency = rate;
  clip->channels = channels;
  clip->samples.assign(out, out + std::size_t(frames) * std::size_t(channels));
  std::free(out);
  return clip;
}

std::string AudioClip::EncodeWav() const {
  std::string out;
  const std::uint32_t dataBytes = std::uint32_t(samples.size() * 2);
  out.reserve(44 + dataBytes);
  out += "RIFF";
  Put32(out, 36 + dataBytes);
  out += "WAVEfmt ";
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, std::uint16_t(channels));
  Put32(out, std::uint32_t(frequency));
  Put32(out, std::uint32_t(frequency * channels * 2));
  Put16(out, std::uint16_t(channels * 2));
  Put16(out, 16);
  out += "data";
  Put32(out, dataBytes);
  for (std::int16_t s : samples) Put16(out, std::uint16_t(s));
  return out;
}

namespace {
std::string StemOf(const std::string& uri) {
  auto slash = uri.find_last_of('/');
  std::string last = slash == std::string::npos ? uri : uri.substr(slash + 1);
  return last.substr(0, last.find_last_of('.'));
}
// Audio clips are a kind of asset as soon as the audio module is linked.
const bool kWavLoader = (AssetLoaders::Register(".wav",
                                                [](const std::string& bytes, const AssetSource& src, std::string* error) {
                                                  return std::shared_ptr<Asset>(AudioClip::DecodeWav(bytes, StemOf(src.uri), error));
                                                }),
                         true);
const bool kOggLoader = (AssetLoaders::Register(".ogg",
                                                [](const std::string& bytes, const AssetSource& src, std::string* error) {
                                                  return std::shared_ptr<Asset>(AudioClip::DecodeOgg(bytes, StemOf(src.uri), error));
                                                }),
                         true);
}  // namespace

}  // namespace engine
