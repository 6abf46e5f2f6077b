/*
 * Fills a table of function pointers from four shared libraries at run time and hands out one copy
 * of it for the whole process. get() runs load() once; load() opens the libraries, looks up each
 * entry through resolveSymbol(), and on any miss closes what it opened. Callers see a complete
 * table or null, because a partly filled one stays hidden behind the loaded flag.
 */
#include "io/ffmpeg_library.h"

#include <dlfcn.h>

#include <array>
#include <mutex>

namespace vantelo
{
namespace
{
// Each library under the soname of the major version the headers were written for: a
// library of another major version may lay its structures out differently.
constexpr std::array<const char*, 4> kSonames {
    "libavutil.so." AV_STRINGIFY (LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." AV_STRINGIFY (LIBSWRESAMPLE_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY (LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY (LIBAVFORMAT_VERSION_MAJOR),
};

// Function is deduced from the table's field, so the cast takes the signature in the headers;
// dlsym itself matches only the name.
template <typename Function>
bool resolveSymbol (void* library, const char* name, Function& slot)
{
    slot = reinterpret_cast<Function> (::dlsym (library, name));
    return slot != nullptr;
}

bool load (FfmpegLibrary& f)
{
    std::array<void*, kSonames.size()> handles {};
    // RTLD_NOW makes a library with unresolved functions fail here, not at a later call.
    for (size_t i = 0; i < kSonames.size(); ++i)
        handles[i] = ::dlopen (kSonames[i], RTLD_NOW | RTLD_LOCAL);
    // Bound by position, so these names must keep the order of kSonames.
    auto& [util, resample, codec, format] = handles;
    bool ok = util != nullptr && resample != nullptr && codec != nullptr && format != nullptr;

// The && stops at the first miss, so a null handle never reaches dlsym, which could take it as
// RTLD_DEFAULT and search the whole process.
#define VANTELO_RESOLVE(library, name) ok = ok && resolveSymbol (library, #name, f.name)
    VANTELO_RESOLVE (util, av_log_set_level);
    VANTELO_RESOLVE (util, av_malloc);
    VANTELO_RESOLVE (util, av_free);
    VANTELO_RESOLVE (util, av_freep);
    VANTELO_RESOLVE (util, av_dict_set);
    VANTELO_RESOLVE (util, av_dict_set_int);
    VANTELO_RESOLVE (util, av_dict_free);
    VANTELO_RESOLVE (util, av_rescale_q);
    VANTELO_RESOLVE (util, av_channel_layout_copy);
    VANTELO_RESOLVE (util, av_channel_layout_uninit);
    VANTELO_RESOLVE (util, av_frame_alloc);
    VANTELO_RESOLVE (util, av_frame_free);
    VANTELO_RESOLVE (resample, swr_alloc_set_opts2);
    VANTELO_RESOLVE (resample, swr_init);
    VANTELO_RESOLVE (resample, swr_convert);
    VANTELO_RESOLVE (resample, swr_free);
    VANTELO_RESOLVE (codec, avcodec_find_decoder_by_name);
    VANTELO_RESOLVE (codec, avcodec_alloc_context3);
    VANTELO_RESOLVE (codec, avcodec_parameters_to_context);
    VANTELO_RESOLVE (codec, avcodec_open2);
    VANTELO_RESOLVE (codec, avcodec_send_packet);
    VANTELO_RESOLVE (codec, avcodec_receive_frame);
    VANTELO_RESOLVE (codec, avcodec_free_context);
    VANTELO_RESOLVE (codec, av_packet_alloc);
    VANTELO_RESOLVE (codec, av_packet_unref);
    VANTELO_RESOLVE (codec, av_packet_free);
    VANTELO_RESOLVE (format, avio_alloc_context);
    VANTELO_RESOLVE (format, avio_context_free);
    VANTELO_RESOLVE (format, avformat_alloc_context);
    VANTELO_RESOLVE (format, av_find_input_format);
    VANTELO_RESOLVE (format, avformat_open_input);
    VANTELO_RESOLVE (format, av_find_best_stream);
    VANTELO_RESOLVE (format, av_read_frame);
    VANTELO_RESOLVE (format, avformat_close_input);
#undef VANTELO_RESOLVE

    if (! ok)
    {
        // Last opened, first closed. Slots already filled now dangle, so the table must not be
        // used after false.
        for (auto it = handles.rbegin(); it != handles.rend(); ++it)
            if (*it != nullptr)
                ::dlclose (*it);
        return false;
    }
    // Damaged input is reported by the load's result; FFmpeg's own lines would only repeat
    // it on standard error in words of its own. The libraries stay open for the process.
    f.av_log_set_level (AV_LOG_QUIET);
    return true;
}
} // namespace

const FfmpegLibrary* FfmpegLibrary::get()
{
    static FfmpegLibrary table {};
    static bool loaded = false;
    static std::once_flag once;
    // A failed load still returns normally, which uses up the flag. call_once also makes table and
    // loaded visible to each thread that passes it, so the read below needs no lock.
    std::call_once (once, [] { loaded = load (table); });
    return loaded ? &table : nullptr;
}
} // namespace vantelo
