/*
 * Turns WAV and Ogg Vorbis bytes into clips of interleaved signed 16-bit samples, and writes a
 * clip back out as a WAV image in memory. SDL parses the WAV container and stb_vorbis the Ogg
 * stream; the sample formats accepted from SDL are narrowed to 16 bits here. Two loaders
 * registered during static initialisation tie the decoders to their file extensions and name each
 * clip after its URI. A failed decode yields null and fills the optional error string.
 */
#include "engine/audio/AudioClip.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include <SDL.h>

#define STB_VORBIS_HEADER_ONLY  // the implementation is in libstb
#include <stb/stb_vorbis.h>

#include "engine/assets/AssetLoaders.h"

namespace engine {
namespace {

// Bytes go out lowest first whatever the host's byte order, as RIFF requires: 16 becomes 10 00 00
// 00 in hex.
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
  // The size is handed to SDL as an int, so a larger value would not survive the cast.
  if (b.size() > 0x7fffffff) return Fail(error, "too large");
  SDL_AudioSpec spec{};
  Uint8* data = nullptr;
  Uint32 dataLen = 0;
  // SDL keeps what a truncated data chunk holds (whole frames), as a cut download needs.
  if (!SDL_LoadWAV_RW(SDL_RWFromConstMem(b.data(), int(b.size())), 1, &spec, &data, &dataLen))
    return Fail(error, SDL_GetError());
  // SDL owns the allocation; this holder gives it back on every return below, rejections included.
  std::unique_ptr<Uint8, void (*)(Uint8*)> hold(data, SDL_FreeWAV);
  const int channels = spec.channels;
  if (channels < 1 || channels > 8) return Fail(error, "unsupported channel count " + std::to_string(channels));
  if (spec.freq < 1000 || spec.freq > 384000) return Fail(error, "unsupported sample rate " + std::to_string(spec.freq));
  const int bytesPer = SDL_AUDIO_BITSIZE(spec.format) / 8;
  const bool known = spec.format == AUDIO_U8 || spec.format == AUDIO_S16LSB || spec.format == AUDIO_S32LSB ||
                     spec.format == AUDIO_F32LSB;
  if (!known) return Fail(error, "unsupported sample format " + std::to_string(spec.format));

  auto clip = std::make_shared<AudioClip>();
  clip->name = name;
  clip->frequency = spec.freq;
  clip->channels = channels;
  // The division drops an incomplete last frame. For 16-bit stereo a frame is 4 bytes, so 10 data
  // bytes give 2 frames and a count of 4 samples.
  const std::size_t frameBytes = std::size_t(bytesPer) * std::size_t(channels);
  const std::size_t count = (dataLen / frameBytes) * std::size_t(channels);
  clip->samples.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const Uint8* s = data + i * std::size_t(bytesPer);
    std::int32_t v = 0;
    if (spec.format == AUDIO_F32LSB) {
      float f;
      std::memcpy(&f, s, 4);
      // NaN is the one value unequal to itself. It would slip through the clamp below, and
      // converting it to an integer is undefined.
      if (!(f == f)) f = 0;  // NaN
      f = f > 1 ? 1 : (f < -1 ? -1 : f);
      // The fraction is cut, not rounded: 0.5 gives 16383, and full scale gives 32767 or -32767.
      v = std::int32_t(f * 32767.0f);
    } else if (spec.format == AUDIO_U8) {
      // Unsigned 8-bit audio has its silence at 128: 128 maps to 0, 0 to -32768 and 255 to 32512.
      v = (std::int32_t(s[0]) - 128) << 8;
    } else if (spec.format == AUDIO_S16LSB) {
      // Built from single bytes, so neither alignment nor host order matters; the last cast
      // restores the sign (FF FF becomes -1).
      v = std::int16_t(std::uint16_t(s[0] | s[1] << 8));
    } else {  // 24-bit files arrive widened to 32 bits: the top 16 bits either way
      // The two high bytes are placed at the top of the word so that the shift down carries the
      // sign with them. The two low bytes are dropped.
      v = std::int32_t(std::uint32_t(s[2]) << 16 | std::uint32_t(s[3]) << 24) >> 16;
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
  // A negative count means the decoder failed. Freeing is fine here even when no buffer was made,
  // since free accepts null.
  if (frames < 0 || !out || channels < 1) {
    std::free(out);
    if (error) *error = "bad Ogg file: cannot decode the Vorbis stream";
    return nullptr;
  }
  auto clip = std::make_shared<AudioClip>();
  clip->name = name;
  clip->frequency = rate;
  clip->channels = channels;
  // The decoder counts frames per channel, so 100 stereo frames are 200 values. They are copied
  // because the buffer comes from malloc and must go back through free.
  clip->samples.assign(out, out + std::size_t(frames) * std::size_t(channels));
  std::free(out);
  return clip;
}

std::string AudioClip::EncodeWav() const {
  std::string out;
  const std::uint32_t dataBytes = std::uint32_t(samples.size() * 2);
  out.reserve(44 + dataBytes);
  out += "RIFF";
  // The RIFF size leaves out its own 8-byte header: 44 header bytes minus 8 is 36, plus the
  // samples.
  Put32(out, 36 + dataBytes);
  out += "WAVEfmt ";
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, std::uint16_t(channels));
  Put32(out, std::uint32_t(frequency));
  // Bytes per second, then bytes per frame: 44100 Hz stereo gives 176400 and 4.
  Put32(out, std::uint32_t(frequency * channels * 2));
  Put16(out, std::uint16_t(channels * 2));
  Put16(out, 16);
  out += "data";
  Put32(out, dataBytes);
  for (std::int16_t s : samples) Put16(out, std::uint16_t(s));
  return out;
}

namespace {
// "sfx/hit.wav" gives "hit". A name without a dot is kept whole, because substr takes npos as "to
// the end".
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
