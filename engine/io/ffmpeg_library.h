#pragma once
// FFmpeg's libraries, opened when the first MPEG-4 file is read instead of being linked.
// Linked, they bring some seventy further shared libraries (every codec FFmpeg was built
// with) into every process that holds the engine, and the loader maps and relocates them
// all at start-up, before a window can show; most runs never read an .m4a file. The
// headers still give the types, constants and each function's signature, and the
// libraries opened are those of the major versions the headers describe.

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

namespace vantelo
{
/** The functions of FFmpeg the MPEG-4 reader calls, each under its own name. */
struct FfmpegLibrary
{
    /** The table, filled by the first caller in the process (callers racing to be first
        wait for it). Null, now and on every later call, when a library or function is
        missing: then no MPEG-4 file can be read, and every other format still can. */
    static const FfmpegLibrary* get();

    // libavutil
    decltype (&::av_log_set_level) av_log_set_level;
    decltype (&::av_malloc) av_malloc;
    decltype (&::av_free) av_free;
    decltype (&::av_freep) av_freep;
    decltype (&::av_dict_set) av_dict_set;
    decltype (&::av_dict_set_int) av_dict_set_int;
    decltype (&::av_dict_free) av_dict_free;
    decltype (&::av_rescale_q) av_rescale_q;
    decltype (&::av_channel_layout_copy) av_channel_layout_copy;
    decltype (&::av_channel_layout_uninit) av_channel_layout_uninit;
    decltype (&::av_frame_alloc) av_frame_alloc;
    decltype (&::av_frame_free) av_frame_free;
    // libswresample
    decltype (&::swr_alloc_set_opts2) swr_alloc_set_opts2;
    decltype (&::swr_init) swr_init;
    decltype (&::swr_convert) swr_convert;
    decltype (&::swr_free) swr_free;
    // libavcodec
    decltype (&::avcodec_find_decoder_by_name) avcodec_find_decoder_by_name;
    decltype (&::avcodec_alloc_context3) avcodec_alloc_context3;
    decltype (&::avcodec_parameters_to_context) avcodec_parameters_to_context;
    decltype (&::avcodec_open2) avcodec_open2;
    decltype (&::avcodec_send_packet) avcodec_send_packet;
    decltype (&::avcodec_receive_frame) avcodec_receive_frame;
    decltype (&::avcodec_free_context) avcodec_free_context;
    decltype (&::av_packet_alloc) av_packet_alloc;
    decltype (&::av_packet_unref) av_packet_unref;
    decltype (&::av_packet_free) av_packet_free;
    // libavformat
    decltype (&::avio_alloc_context) avio_alloc_context;
    decltype (&::avio_context_free) avio_context_free;
    decltype (&::avformat_alloc_context) avformat_alloc_context;
    decltype (&::av_find_input_format) av_find_input_format;
    decltype (&::avformat_open_input) avformat_open_input;
    decltype (&::av_find_best_stream) av_find_best_stream;
    decltype (&::av_read_frame) av_read_frame;
    decltype (&::avformat_close_input) avformat_close_input;
};
} // namespace vantelo
