/*
 * Writes the combined video as WebM. create() sets up a muxer whose bytes go through a custom AVIO
 * context into an AtomicFile, opens a VP8 encoder and an Opus encoder, and writes the header.
 * write_picture and write_sound feed frames into one shared encode loop that passes every finished
 * packet to the interleaving muxer. finish() drains both encoders with a null frame and writes the
 * trailer, and commit() puts the file in place. The FileSink keeps the first write or seek error,
 * so a generic libav failure can be reported with the file's own cause.
 */
#include "core/video/webm_writer.hpp"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <thread>
#include <utility>

#include "core/video/inset_geometry.hpp"
#include "core/video/sound_mixer.hpp"

namespace parlivo::video {
namespace {

// 64 KiB buffer between the muxer and the file writes.
constexpr int io_buffer_size = 1 << 16;

// A missing encoder gives a message; only a failed allocation throws.
std::expected<CodecContext, std::string> encoder_for(const char* name) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (codec == nullptr) return std::unexpected(std::string("no encoder ") + name);
    CodecContext encoder(avcodec_alloc_context3(codec));
    if (!encoder) throw std::bad_alloc();
    return encoder;
}

std::expected<void, std::string> open_encoder(AVCodecContext& encoder, AVFormatContext& muxer, AVStream*& stream) {
    // When the format asks for global headers, the encoder puts its setup data in extradata
    // instead of in each packet.
    if ((muxer.oformat->flags & AVFMT_GLOBALHEADER) != 0) encoder.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int error = avcodec_open2(&encoder, encoder.codec, nullptr); error < 0) {
        return std::unexpected(libav_error(std::string("avcodec_open2 (") + encoder.codec->name + ")", error));
    }
    stream = avformat_new_stream(&muxer, nullptr);
    if (stream == nullptr) throw std::bad_alloc();
    // Only a request: the muxer may pick another time base when it writes the header, which is why
    // encode rescales every packet.
    stream->time_base = encoder.time_base;
    if (const int error = avcodec_parameters_from_context(stream->codecpar, &encoder); error < 0) {
        return std::unexpected(libav_error("avcodec_parameters_from_context", error));
    }
    return {};
}

}  // namespace

// hardware_concurrency may answer 0 when unknown; the max with 2 keeps at least one thread. For
// example, 8 cores give 7 threads, while 1 core or an unknown count gives 1.
int picture_encoder_threads() { return static_cast<int>(std::max(2U, std::thread::hardware_concurrency()) - 1); }

std::expected<WebmWriter, std::string> WebmWriter::create(core::AtomicFile file) {
    WebmWriter writer;
    writer.sink_ = std::make_unique<FileSink>(FileSink{std::move(file), {}});

    // The AVIO context takes over this buffer and may reallocate it, so it comes from av_malloc;
    // av_free below covers only a context that could not be made.
    auto* buffer = static_cast<unsigned char*>(av_malloc(io_buffer_size));
    if (buffer == nullptr) throw std::bad_alloc();
    // Answers the full size on success. On failure it keeps only the first error for reporting and
    // hands libav the errno as a negative AVERROR.
    const auto write = [](void* opaque, std::uint8_t* bytes, int size) -> int {
        auto& sink = *static_cast<FileSink*>(opaque);
        auto written = sink.file.write({reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size)});
        if (written) return size;
        if (!sink.error) sink.error = written.error();
        return AVERROR(written.error().value());
    };
    const auto seek = [](void* opaque, std::int64_t offset, int whence) -> std::int64_t {
        auto& sink = *static_cast<FileSink*>(opaque);
        // A request for the total size is answered as unsupported. AVSEEK_FORCE is only a hint, so
        // it is stripped before the file sees whence.
        if (whence == AVSEEK_SIZE) return AVERROR(ENOSYS);
        auto position = sink.file.seek(offset, whence & ~AVSEEK_FORCE);
        if (position) return *position;
        if (!sink.error) sink.error = position.error();
        return AVERROR(position.error().value());
    };
    // Write flag 1 makes an output context with no read callback.
    writer.io_.reset(avio_alloc_context(buffer, io_buffer_size, 1, writer.sink_.get(), nullptr, write, seek));
    if (!writer.io_) {
        av_free(buffer);
        throw std::bad_alloc();
    }
    // Lets the muxer seek back and fill in what it only knows at the end.
    writer.io_->seekable = AVIO_SEEKABLE_NORMAL;

    AVFormatContext* muxer = nullptr;
    if (const int error = avformat_alloc_output_context2(&muxer, nullptr, "webm", nullptr); error < 0) {
        return std::unexpected(libav_error("avformat_alloc_output_context2", error));
    }
    writer.muxer_.reset(muxer);
    muxer->pb = writer.io_.get();

    auto picture_encoder = encoder_for("libvpx");
    if (!picture_encoder) return std::unexpected(picture_encoder.error());
    writer.picture_encoder_ = std::move(*picture_encoder);
    AVCodecContext& picture = *writer.picture_encoder_;
    picture.width = composition_width;
    picture.height = composition_height;
    picture.pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick per frame, so a picture's pts is its frame number.
    picture.time_base = {1, frames_per_second};
    picture.framerate = {frames_per_second, 1};
    picture.bit_rate = picture_bits_per_second;
    // Setting both values fixes the key-frame distance at 60 frames, which is 2 s at 30 fps.
    picture.gop_size = key_frame_interval;
    picture.keyint_min = key_frame_interval;
    picture.thread_count = picture_encoder_threads();
    // libvpx's own options live in priv_data and must be set before the encoder opens.
    av_opt_set(picture.priv_data, "deadline", "realtime", 0);
    av_opt_set_int(picture.priv_data, "cpu-used", picture_encoder_speed, 0);
    if (auto opened = open_encoder(picture, *muxer, writer.picture_stream_); !opened) return std::unexpected(opened.error());

    auto sound_encoder = encoder_for("libopus");
    if (!sound_encoder) return std::unexpected(sound_encoder.error());
    writer.sound_encoder_ = std::move(*sound_encoder);
    AVCodecContext& sound = *writer.sound_encoder_;
    sound.sample_rate = SoundMixer::sample_rate;
    av_channel_layout_default(&sound.ch_layout, SoundMixer::channels);
    sound.sample_fmt = AV_SAMPLE_FMT_FLT;
    // One tick per sample, which matches the sample-number pts that SoundMixer::take puts on each
    // piece.
    sound.time_base = {1, SoundMixer::sample_rate};
    sound.bit_rate = sound_bits_per_second;
    if (auto opened = open_encoder(sound, *muxer, writer.sound_stream_); !opened) return std::unexpected(opened.error());

    // Every stream's final time base is fixed here, before any packet is rescaled against it.
    if (const int error = avformat_write_header(muxer, nullptr); error < 0) {
        return std::unexpected(libav_error("avformat_write_header", error));
    }
    return writer;
}

std::expected<void, std::string> WebmWriter::encode(AVCodecContext& encoder, AVStream& stream, const AVFrame* input) {
    if (const int error = avcodec_send_frame(&encoder, input); error < 0) {
        return std::unexpected(libav_error(std::string("avcodec_send_frame (") + encoder.codec->name + ")", error));
    }
    for (;;) {
        const int received = avcodec_receive_packet(&encoder, packet_.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return {};
        if (received < 0) return std::unexpected(libav_error("avcodec_receive_packet", received));
        // Converts encoder ticks into stream ticks. For example, picture pts 90 at 1/30 s becomes
        // 3000 if the muxer chose 1/1000 s.
        av_packet_rescale_ts(packet_.get(), encoder.time_base, stream.time_base);
        packet_->stream_index = stream.index;
        if (const int error = av_interleaved_write_frame(muxer_.get(), packet_.get()); error < 0) {
            // After a failed file write, the sink's own error is reported instead of libav's
            // generic one.
            if (sink_->error) return std::unexpected("write: " + sink_->error.message());
            return std::unexpected(libav_error("av_interleaved_write_frame", error));
        }
    }
}

std::expected<void, std::string> WebmWriter::write_picture(const AVFrame& picture) {
    return encode(*picture_encoder_, *picture_stream_, &picture);
}

std::expected<void, std::string> WebmWriter::write_sound(const AVFrame& piece) {
    return encode(*sound_encoder_, *sound_stream_, &piece);
}

std::expected<void, std::string> WebmWriter::finish() {
    // Pictures drain first, then sound; the interleaving muxer puts the packets in time order
    // before they reach the file.
    if (auto drained = encode(*picture_encoder_, *picture_stream_, nullptr); !drained) return drained;
    if (auto drained = encode(*sound_encoder_, *sound_stream_, nullptr); !drained) return drained;
    if (const int error = av_write_trailer(muxer_.get()); error < 0) {
        if (sink_->error) return std::unexpected("write: " + sink_->error.message());
        return std::unexpected(libav_error("av_write_trailer", error));
    }
    // Flushes and checks again, so a write failing in the last buffer is still caught.
    avio_flush(io_.get());
    if (sink_->error) return std::unexpected("write: " + sink_->error.message());
    return {};
}

std::expected<void, std::string> WebmWriter::commit() {
    if (auto committed = sink_->file.commit(); !committed) return std::unexpected("commit: " + committed.error().message());
    return {};
}

}  // namespace parlivo::video
