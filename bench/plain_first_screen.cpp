// The plain program the start-up benchmark (desktop_bench.cpp,
// BM_StartToFirstScreen) sets `brenmoor --headless --snapshot` beside: the
// first screen's work done with the same libraries and nothing of ours.
//
//   bench_plain_first_screen --snapshot FILE.png
//     with BRENMOOR_CONFIG naming the simulator's settings: the 21 requests
//     the app makes until its home screen is loaded, sent over loopback
//     with libcurl (one connection per server, as it keeps them) and their
//     replies read (JSON parsed); the pictures the home screen shows
//     decoded as the app decodes them (libpng, libjpeg): the two strip
//     pages fetched, the tab bar's background and icons and the strip's
//     placeholder from the resources; the home screen painted at scale 2
//     with cairo, its texts laid out with pango at the app's fonts, both
//     grid pages as the app paints them (the second clipped away); the
//     frame written as a PNG with cairo's encoder; a byte on
//     BRENMOOR_FIRST_FRAME_FD once it is written, as brenmoor sends.
// Anything else (no argument) prints the usage and exits with 2.

#include "bench/PlainFirstFrame.h"

#include <cairo.h>
#include <curl/curl.h>
#include <jpeglib.h>
#include <nlohmann/json.hpp>
#include <pango/pangocairo.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// One pass from settings to PNG, run by snapshot(): the replies are fetched one after another,
// pictures decoded into owned cairo surfaces, and paintHome() draws them in points onto a frame
// that is encoded in memory and then written. Replies stay in the order of kRequests, and
// snapshot() picks the strip's pages by their place in that table, so its order matters beyond the
// traffic. The decoders turn bad data into an empty Picture, which drawPicture() leaves out. The
// first-frame signal comes after the file is closed, and only when all before it succeeded.
constexpr int kWidth = 640, kHeight = 1136;
// Pixels per point: 640 by 1136 pixels are the 320 by 568 points that paintHome() draws in.
constexpr double kScale = 2;
constexpr const char* kFontFamilies = "DejaVu Sans,WenQuanYi Zen Hei";

// The app's requests until its home screen is loaded, in its order: the
// server (a settings entry), the path, and a POST's type and body.
struct Request {
    const char* method;
    // A key into the map serverOrigins() returns. A name missing there makes origins.at() throw in
    // fetchAll().
    const char* server;
    const char* path;
    // Read for POST requests only, as is the body.
    const char* contentType;
    // A view with an explicit length, because a body may hold NUL bytes: built from the bare
    // literal it would end at the first one.
    std::string_view body;
};
// snapshot() takes the third and second entries from the end as the strip's pages, so an entry
// added or moved near the end changes which replies are decoded. The \077 in the paths is the
// question mark that starts the query.
const Request kRequests[] = {
    { "GET", "sharing", "/share/keysecret/4d2a91c07be35f18a06c2e94/\077ud_get=Au5BVl/qRFrqoiPLyfvUCXWphKJLmZYR2m/uJ+sTv+u7lgsVf/2fLW9j6zWhnCnflfj3wXnCU6OayhDHy3Cm02+32KxZutY8icR+b2Ruq3xj3j15vij4oYBUsmHI1DkUs6a/wz0Qej3Z3npFeVouor0uexU6XzxycjZwdLjzKsmo8tbp8kMSNF3+lj4qi6BMzPxTfN1s+RPWGaZH65JoqdRISbTzS0Wg0iVQOdQTxWr9A/umF4ky8/Ka1908cqxI", "", { "", 0 } },
    { "GET", "dataServer", "/advert/app_advert.html", "", { "", 0 } },
    { "GET", "mobileSite", "/Upgrade.aspx\077ver=Pelmora_IPHONE_V1.0.1", "", { "", 0 } },
    { "POST", "sharing", "/share/keysecret/4d2a91c07be35f18a06c2e94/", "application/x-www-form-urlencoded; charset=utf-8", { "ud_post=GrVsxil%2F%2FeJm5VQtok%2F%2BW7abZXhPHH39RegsxPvlc4NV2Z9cePiDIycXOhZdbN0op9bt%2BvJfOAUCwjtYfRkWd79IQ5m56K8gipwSSOjzzvIdIwTm8ep7tYPqumGGSCtg1k0%2F%2Fr5tOdIHyV49TnNhNoE6KUGKIAW0wYTTcjwJ4pcfz7eppZTgy1UBrGb2f6s%2BG9peFtG2NBjZ00Zu3EKdOk7UkWJ8dfu%2FIBYGVM%2FrYVd2CPjH%2B25SKUN4Q0e7ik8O0ClzEPjhvlIGplRCXzM5kmQSJiOIkxf7Zybg%2BLukLUHuBmN4l2dm2m1ndvc51o2ooTIQgFnCbPxgA9NhpXbdgo26GGDkcc%2F8FikYf9zzBInb2OtFO8XkiPYHl6oRGDU8KIdHZuQeoBIKRu10TAX9v9blQHWUQkzaf5agIVFiA46ZcWNZ%2BEwO8LX6NHm0kup63rO5CpVi2g3yJPfMAcBDrIoxKe0f8QNvFR7pe6ddLJ4%3D", 530 } },
    { "POST", "productSite", "/varnpost/getAdmanage", "application/x-www-form-urlencoded", { "platform=ios", 12 } },
    { "GET", "dataServer", "/advert/images/ADVERT_MARKET_NAV_T1.png", "", { "", 0 } },
    { "GET", "dataServer", "/advert/images/ADVERT_MARKET_NAV_T2.png", "", { "", 0 } },
    { "GET", "dataServer", "/advert/images/ADVERT_HOME_T1.png", "", { "", 0 } },
    { "GET", "dataServer", "/advert/images/ADVERT_HOME_T2.png", "", { "", 0 } },
    { "GET", "dataServer", "/advert/images/ADVERT_HOME_T3.png", "", { "", 0 } },
    { "GET", "dataServer", "/advert/images/ADVERT_CALENDAR.png", "", { "", 0 } },
    { "GET", "dataServer", "/advert/images/ADVERT_LIVE.png", "", { "", 0 } },
    { "GET", "dataServer", "/advert/images/ADVERT_GOLD_PRICE.png", "", { "", 0 } },
    { "GET", "dataServer", "/advert/images/etf_right.png", "", { "", 0 } },
    { "GET", "dataServer", "/advert/images/ADVERT_MARKET_SGE.png", "", { "", 0 } },
    { "GET", "sharing", "/share/keysecret/4d2a91c07be35f18a06c2e94/\077ud_get=Au5BVl/qRFrqoiPLyfvUCXWphKJLmZYR2m/uJ+sTv+u7lgsVf/2fLW9j6zWhnCnflfj3wXnCU6OayhDHy3Cm02+32KxZutY8icR+b2Ruq3xj3j15vij4oYBUsmHI1DkUs6a/wz0Qej3Z3npFeVouor0uexU6XzxycjZwdLjzKskMw2g7/FfkO2RkYP94dGmSVP2WogAG+QOoR6DerGK6aJAVttzS/sPmO2TTOIR84msTyt+bToCY8Jx5l7zA1pwS", "", { "", 0 } },
    { "GET", "dataServer", "/advert/images/ADVERT_MARKET_JZCEC.png", "", { "", 0 } },
    { "GET", "dataServer", "/advert/images/ADVERT_MARKET_WH.png", "", { "", 0 } },
    { "GET", "dataServer", "/advert/images/HOME_STRIP_2.png", "", { "", 0 } },
    { "GET", "dataServer", "/advert/images/HOME_STRIP_3.png", "", { "", 0 } },
    { "POST", "analytics", "/app_logs", "envelope", { "\013\000\001\000\000\000\004V1.0\013\000\002\000\000\000\0304d2a91c07be35f18a06c2e94\013\000\003\000\000\000@9489250276fd8b596549f4217ebb19f31a1613576d04b4953835a18804ed206b\010\000\004\000\000\000\001\010\000\005k \211\224\010\000\006\000\000\003,\013\000\007\000\000\001\224x\234\225\221\273N\3030\024\206O\223\264M\223\240\012\261\300\326\201\201\245\221\355\304u\314\226\013\035X\030\372\000(u\214\250\240\244*\3452\262\262\363\004<)\276\264\022\202\016`Y>G\3119\377\177>;\202\216\017\035P\313\007G\007\210\300\011\315\227\343\264!5\307\002\261\271L\350\015\316j4\021D\36244\225\035\034\202\247\342\221h\227\361|-\037\226m\273\216\305\375B>l|\350\352\212\020z*t\223\030\307$\204\276\312\007\371j5\232m\332\265T>\256\3659\253\005\252kD9\302\211\2343\301\232\011\313\250$sFjI\022\232\244\024!,\233,\004W\225\037\042r\216\320\367\035\032\267\336k6\271\236\244\326\307]\134\315B\205\2442\026\343\010\006\006\322[\031H\347M\235\201&\365\266\354[\242\322:\200\235\033\254\200:\006\352tTy7\320\345\235\317\227\223\373\031\014\241\027\351\337C\350G\026VK\215\212\214!\134\361iU\242\234\020\214YZpF1*\312\234\224\311\005\015\264\225\221\270\014\264\333.\365`\267\324\264\007JN\213\352i\274Es\363l\305O\363\022UyY\244\343l\212\262qZ%l\234\227\204\214\013^\2449\246\224W\234\007\366\035\357F\357\037\276\0210\204\316RX\215\337\327\267\277\301m\027\315\077\337g\217\320\020\034\303a\225\314\020\373\337p{\001\272\027l\361\226\333\375;\367O\005\213\340\376\017\341\273\210n\365\305\255\024w\217OK\200/'\210w\327\013\000\010\000\000\000@0000250276fd8b596549f4217ebb19f31a1613576d04b4953835a18804ed0000\013\000\011\000\000\000 9e5af9613fbc2db095e890876d852a53\000", 656 } },
};

// Each server's origin ("http://host:port") from the simulator's settings.
std::map<std::string, std::string> serverOrigins(const nlohmann::json& settings)
{
    auto originOf = [](const std::string& url) {
        const auto hostStart = url.find("//");
        const auto pathStart = hostStart == std::string::npos ? hostStart : url.find('/', hostStart + 2);
        return url.substr(0, pathStart);
    };
    // at() throws on a missing key, so incomplete settings stop the run here and not later as a
    // malformed URL.
    std::map<std::string, std::string> origins;
    for (const char* name : { "sharing", "dataServer", "mobileSite", "productSite" })
        origins[name] = originOf(settings.at(name).at("baseUrl").get<std::string>());
    // The analytics entry holds a list of URLs and not one base URL; the first is used.
    origins["analytics"] = originOf(settings.at("analytics").at("logUrls").at(0).get<std::string>());
    return origins;
}

// libcurl's write callback. It may run several times for one reply, so it appends.
std::size_t appendReply(char* bytes, std::size_t size, std::size_t count, void* reply)
{
    static_cast<std::string*>(reply)->append(bytes, size * count);
    // Any other count than the one offered makes libcurl abort the transfer.
    return size * count;
}

// The replies in the requests' order; nullopt when one fails.
std::optional<std::vector<std::string>> fetchAll(const std::map<std::string, std::string>& origins)
{
    std::vector<std::string> replies;
    // One easy handle per server name, kept for the whole run: a handle holds its connection open
    // after a transfer, so later requests to that server need not connect again.
    std::map<std::string, CURL*> connections;
    bool failed = false;
    for (const Request& request : kRequests) {
        // The first use of a name inserts a null pointer; the reference lets the new handle be
        // stored straight into the map.
        CURL*& curl = connections[request.server];
        if (!curl)
            curl = curl_easy_init();
        std::string url = origins.at(request.server) + request.path;
        std::string reply;
        curl_slist* headers = nullptr;
        // Options stay on a reused handle, so whatever differs between requests is set again each
        // time. The write target above all: the former `reply` is gone by now.
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendReply);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
        if (std::string_view(request.method) == "POST") {
            // libcurl keeps only the pointer to this list, so it must live until the transfer is
            // over.
            headers = curl_slist_append(headers, (std::string("Content-Type: ") + request.contentType).c_str());
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
            // The body is not copied either; it points into a string literal and so outlives the
            // transfer.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
            // Without the size libcurl would measure the body with strlen and cut it at its first
            // NUL byte.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(request.body.size()));
        } else {
            // Drops the pointer to the list of an earlier POST on this handle, which has been
            // freed since.
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
            // Turns a handle that last sent a POST back to GET.
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        }
        long status = 0;
        failed = curl_easy_perform(curl) != CURLE_OK;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_slist_free_all(headers);
        // Only a transport error or a 5xx status stops the run. A 404 counts as a reply and its
        // body is kept, so the replies still match the requests one to one.
        if (failed || status >= 500) {
            std::fprintf(stderr, "bench_plain_first_screen: %s %s failed\n", request.method, url.c_str());
            failed = true;
            break;
        }
        replies.push_back(std::move(reply));
    }
    // Reached after a failure too, since the loop is left with break and not with return.
    for (auto& [server, curl] : connections)
        curl_easy_cleanup(curl);
    if (failed)
        return std::nullopt;
    return replies;
}

// A decoded picture as a cairo surface (premultiplied), or null.
struct Picture {
    // Owned: the destructor releases it. Declaring the moves rules out copies, so no surface is
    // released twice.
    cairo_surface_t* surface { nullptr };
    Picture() = default;
    explicit Picture(cairo_surface_t* s) : surface(s) { }
    Picture(Picture&& other) noexcept : surface(std::exchange(other.surface, nullptr)) { }
    Picture& operator=(Picture&& other) noexcept
    {
        // The former surface passes to `other` and is released when that is destroyed.
        std::swap(surface, other.surface);
        return *this;
    }
    ~Picture()
    {
        if (surface)
            cairo_surface_destroy(surface);
    }
    // Needs a surface; drawPicture() tests for null before it asks for the size.
    int width() const { return cairo_image_surface_get_width(surface); }
    int height() const { return cairo_image_surface_get_height(surface); }
};

// libpng's simplified reader into the surface's byte order, premultiplied.
Picture decodePng(std::string_view bytes)
{
    png_image image;
    // The simplified API requires its `opaque` pointer to be null and the version set before
    // reading begins.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return {};
    // At this point `format` describes the file; it is overwritten below with the wanted output,
    // so the alpha flag has to be read first.
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(image.width), int(image.height));
    // Bytes in the order B, G, R, A are what cairo's native-endian ARGB32 words look like in
    // memory on a little-endian machine.
    image.format = PNG_FORMAT_BGRA;
    auto* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    if (!png_image_finish_read(&image, nullptr, pixels, stride, nullptr)) {
        cairo_surface_destroy(surface);
        return {};
    }
    // libpng delivers straight alpha while cairo expects colours already multiplied by it. A
    // picture without an alpha channel comes out opaque and skips the loop.
    for (int y = 0; alpha && y < int(image.height); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(pixels + y * stride);
        for (int x = 0; x < int(image.width); ++x) {
            const std::uint32_t p = row[x], a = p >> 24;
            // Multiplying by 255/255 changes nothing, so opaque pixels stay as they are.
            if (a == 0xFF)
                continue;
            // Adding 127 rounds to the nearest value. Half-transparent red 0x80FF0000 has a = 128
            // and red 255: (255 * 128 + 127) / 255 = 128, which gives 0x80800000.
            auto times = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            row[x] = a << 24 | times((p >> 16) & 0xFF) << 16 | times((p >> 8) & 0xFF) << 8 | times(p & 0xFF);
        }
    }
    // Cairo has to be told that the pixels were written behind its back.
    cairo_surface_mark_dirty(surface);
    return Picture(surface);
}

struct JpegFailure {
    // Must stay the first member: error_exit gets a pointer to the manager and casts it to the
    // whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg straight into the surface's byte order.
Picture decodeJpeg(std::string_view bytes)
{
    jpeg_decompress_struct info;
    JpegFailure failure;
    info.err = jpeg_std_error(&failure.manager);
    // libjpeg's own handler ends the process, and a handler must not return, so this one jumps
    // back to the setjmp below.
    failure.manager.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<JpegFailure*>(common->err)->jump, 1);
    };
    cairo_surface_t* surface = nullptr;
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&info);
        if (surface)
            cairo_surface_destroy(surface);
        return {};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Set after the header is read, which fills in the defaults, and before decompression starts.
    // This libjpeg-turbo format writes an opaque alpha byte, so nothing needs premultiplying here.
    info.out_color_space = JCS_EXT_BGRA;
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(info.image_width), int(info.image_height));
    auto* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    jpeg_start_decompress(&info);
    // jpeg_read_scanlines() advances output_scanline, which moves both the loop and the row
    // pointer on.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels + int(info.output_scanline) * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    cairo_surface_mark_dirty(surface);
    return Picture(surface);
}

std::string readFile(const std::string& path)
{
    // A file that cannot be opened reads as no bytes, which the decoders and the JSON parser then
    // reject.
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Text as the app sets it: unhinted metrics, the system font with its
// fallback for Chinese, at an absolute size in points.
class TextSetter {
public:
    explicit TextSetter(cairo_t* cr)
        : m_context(pango_cairo_create_context(cr))
    {
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(m_context, options);
        cairo_font_options_destroy(options);
    }
    ~TextSetter() { g_object_unref(m_context); }
    TextSetter(const TextSetter&) = delete;
    TextSetter& operator=(const TextSetter&) = delete;

    // `text` at `size`, centred in the box (x, y, width, height), or with
    // its top at y when height is 0.
    void show(cairo_t* cr, const char* text, double size, double x, double y, double width, double height)
    {
        PangoLayout* layout = pango_layout_new(m_context);
        PangoFontDescription* font = pango_font_description_new();
        pango_font_description_set_family(font, kFontFamilies);
        // An absolute size is in device units and ignores the font resolution: 14 points are 14 *
        // 1024 Pango units.
        pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_text(layout, text, -1);
        int textWidth = 0, textHeight = 0;
        pango_layout_get_size(layout, &textWidth, &textHeight);
        const double w = double(textWidth) / PANGO_SCALE, h = double(textHeight) / PANGO_SCALE;
        // The current point is the layout's top left corner. Text 28 wide in a box at x = 5 of
        // width 70 starts at 5 + (70 - 28) / 2 = 26. The width centres the text even when the
        // height is 0.
        cairo_move_to(cr, x + (width - w) / 2, height > 0 ? y + (height - h) / 2 : y);
        pango_cairo_show_layout(cr, layout);
        pango_font_description_free(font);
        g_object_unref(layout);
    }

private:
    PangoContext* m_context;
};

void setColor(cairo_t* cr, std::uint32_t rgb, double alpha = 1)
{
    // From 0xRRGGBB to cairo's range of 0 to 1: 0xc43c30 becomes 196/255, 60/255 and 48/255.
    cairo_set_source_rgba(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha);
}

void fillRect(cairo_t* cr, double x, double y, double width, double height, std::uint32_t rgb)
{
    setColor(cr, rgb);
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
}

void dot(cairo_t* cr, double x, double y, double alpha)
{
    setColor(cr, 0xFFFFFF, alpha);
    // An arc is joined by a line to the current point if there is one, so any leftover path is
    // dropped first.
    cairo_new_path(cr);
    cairo_arc(cr, x, y, 3.5, 0, 2 * G_PI);
    cairo_fill(cr);
}

// A picture stretched over the box, its edges padded, as the app draws one.
void drawPicture(cairo_t* cr, const Picture& picture, double x, double y, double width, double height)
{
    if (!picture.surface)
        return;
    // The translation, scale, clip and source set below all end with the restore.
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // From here on one unit is one picture pixel: a 60-pixel picture in a 30-point box is scaled
    // by 0.5.
    cairo_scale(cr, width / picture.width(), height / picture.height());
    cairo_set_source_surface(cr, picture.surface, 0, 0);
    // Without padding, scaling would blend the outermost pixels with the transparency around the
    // picture. Padding extends the picture without end, so the clip below confines the paint to
    // the box.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, picture.width(), picture.height());
    cairo_clip(cr);
    cairo_paint(cr);
    cairo_restore(cr);
}

void roundedRect(cairo_t* cr, double x, double y, double width, double height, double radius)
{
    // TextSetter::show() leaves a current point behind; without a new sub-path the first arc would
    // be joined to it.
    cairo_new_sub_path(cr);
    // Clockwise from the top right corner, y pointing down; cairo adds the straight sides between
    // the arcs itself.
    cairo_arc(cr, x + width - radius, y + radius, radius, -G_PI / 2, 0);
    cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, G_PI / 2);
    cairo_arc(cr, x + radius, y + height - radius, radius, G_PI / 2, G_PI);
    cairo_arc(cr, x + radius, y + radius, radius, G_PI, 3 * G_PI / 2);
    cairo_close_path(cr);
}

struct Tile {
    const char* title;
    std::uint32_t color;
    // In points. Five full-width characters would fill the tile's 70 points at 14; at 12 they take
    // 60.
    double size;
};
// The feature grid's two pages, four columns by three rows each.
const Tile kTiles[24] = {
    { "行情", 0xc43c30, 14 }, { "新闻", 0xe67e22, 14 }, { "财经日历", 0x27ae60, 14 }, { "喊单直播", 0x2980b9, 14 },
    { "两仪线", 0x8e44ad, 14 }, { "模拟交易", 0x16a085, 14 }, { "交易策略", 0xd35400, 14 }, { "交易内参", 0x2c3e50, 14 },
    { "金牌研报", 0xc43c30, 14 }, { "投资宝典", 0xe67e22, 14 }, { "黄金分割", 0x27ae60, 14 }, { "压力支撑", 0x2980b9, 14 },
    { "分析师直播", 0x8e44ad, 12 }, { "专家问答", 0x16a085, 14 }, { "财经", 0xd35400, 14 }, { "论坛", 0x2c3e50, 14 },
    { "价格预警", 0xc43c30, 14 }, { "预约开户", 0xe67e22, 14 }, { "客户服务", 0x27ae60, 14 }, { "风险提示", 0x2980b9, 14 },
    { "关于我们", 0x8e44ad, 14 }, { "ETF持仓", 0x16a085, 14 }, { "金价", 0xd35400, 14 }, { "联系我们", 0x2c3e50, 14 },
};

struct Pictures {
    Picture stripPages[2];
    // Decoded and checked by snapshot(), but not drawn by paintHome().
    Picture placeholder;
    Picture tabBarBackground;
    Picture tabIcons[5];
};

// The home screen, in points on a surface at scale 2.
void paintHome(cairo_t* cr, const Pictures& pictures)
{
    // Drawn back to front, each step covering what lies below it. The black area and the tab bar
    // add up to the height: 519 + 49 = 568.
    TextSetter text(cr);
    fillRect(cr, 0, 0, 320, 568, 0xffffff);
    fillRect(cr, 0, 0, 320, 519, 0x000000);
    // The grid's page dots, the first page shown.
    dot(cr, 152, 450, 1);
    dot(cr, 168, 450, 0.4);
    // The advert strip: its first page in view, the second beside it.
    fillRect(cr, 20, 30, 280, 108, 0x282828);
    // The second page starts at 20 + 280 = 300, the clip's right edge, so it is drawn but leaves
    // no pixels.
    cairo_save(cr);
    cairo_rectangle(cr, 20, 30, 280, 108);
    cairo_clip(cr);
    for (int i = 0; i < 2; ++i)
        drawPicture(cr, pictures.stripPages[i], 20 + 280 * i, 30, 280, 108);
    cairo_restore(cr);
    dot(cr, 144, 128, 0.4);
    dot(cr, 160, 128, 1);
    dot(cr, 176, 128, 0.4);
    // The grid's pages, the second out of view.
    cairo_save(cr);
    cairo_rectangle(cr, 0, 150, 320, 280);
    cairo_clip(cr);
    for (int i = 0; i < 24; ++i) {
        // Tile 17 is on page 1, column 17 % 4 = 1, row 17 % 12 / 4 = 1, so it lies at x = 5 + 320
        // + 80 = 405 and y = 155 + 93 = 248, right of the 320-point clip.
        const int page = i / 12, column = i % 4, row = i % 12 / 4;
        const double x = 5 + 320 * page + 80 * column, y = 155 + 93 * row;
        setColor(cr, kTiles[i].color);
        roundedRect(cr, x, y, 70, 83, 6);
        cairo_fill(cr);
        setColor(cr, 0xffffff);
        text.show(cr, kTiles[i].title, kTiles[i].size, x, y, 70, 83);
    }
    cairo_restore(cr);
    // The tab bar, the home tab chosen.
    fillRect(cr, 0, 519, 320, 49, 0xf7f7f7);
    // The flat colour beneath still shows if this picture did not decode.
    drawPicture(cr, pictures.tabBarBackground, 0, 519, 320, 49);
    const char* titles[5] = { "首页", "行情", "策略", "开户", "我" };
    for (int i = 0; i < 5; ++i) {
        // Five tabs of 64 points fill the width, and 17 + 30 + 17 = 64 centres each icon. The icon
        // ends at 553, where its title begins.
        drawPicture(cr, pictures.tabIcons[i], 17 + 64 * i, 523, 30, 30);
        setColor(cr, i == 0 ? 0xffff00 : 0x929292);
        text.show(cr, titles[i], 10, 64 * i, 553, 64, 0);
    }
}

// Receives the PNG in pieces; a status other than success would stop the encoder.
cairo_status_t appendPng(void* out, const unsigned char* bytes, unsigned int length)
{
    static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(bytes), length);
    return CAIRO_STATUS_SUCCESS;
}

int snapshot(const char* path)
{
    const char* settingsPath = std::getenv("BRENMOOR_CONFIG");
    // The last argument makes a parse error give a discarded value instead of an exception. The
    // null test is needed because a string cannot be built from a null pointer.
    const nlohmann::json settings = nlohmann::json::parse(readFile(settingsPath ? settingsPath : ""), nullptr, false);
    if (settings.is_discarded()) {
        std::fputs("bench_plain_first_screen: BRENMOOR_CONFIG names no simulator settings\n", stderr);
        return 1;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    auto replies = fetchAll(serverOrigins(settings));
    if (!replies)
        return 1;
    // The replies the app reads as JSON, read as JSON; the strip's pages
    // are the last two pictures fetched.
    std::size_t documents = 0;
    // Every reply is tried, pictures included; those that are not JSON add 0. The check below asks
    // only that at least one parsed.
    for (const std::string& reply : *replies)
        documents += !nlohmann::json::parse(reply, nullptr, false).is_discarded();
    const std::string images = BRENMOOR_RESOURCE_IMAGES;
    Pictures pictures;
    // With 21 requests these are the replies at index 18 and 19; the last one, 20, answers the
    // analytics POST.
    pictures.stripPages[0] = decodePng((*replies)[std::size(kRequests) - 3]);
    pictures.stripPages[1] = decodePng((*replies)[std::size(kRequests) - 2]);
    pictures.placeholder = decodeJpeg(readFile(images + "/iPhone5.jpg"));
    pictures.tabBarBackground = decodePng(readFile(images + "/tabbar_bg@2x.png"));
    // In the order of paintHome()'s tab titles, since both are indexed by tab.
    const char* icons[5] = { "tabbar_main", "tabbar_market", "tabbar_calendar", "tabbar_account", "tabbar_me" };
    for (int i = 0; i < 5; ++i)
        pictures.tabIcons[i] = decodePng(readFile(images + "/" + icons[i] + "@2x.png"));
    // The other pictures may be missing without ending the run.
    if (!documents || !pictures.stripPages[0].surface || !pictures.placeholder.surface) {
        std::fputs("bench_plain_first_screen: the replies or pictures did not read\n", stderr);
        return 1;
    }

    cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    // Lets paintHome() work in points while the pixels keep the full resolution.
    cairo_surface_set_device_scale(frame, kScale, kScale);
    cairo_t* cr = cairo_create(frame);
    paintHome(cr, pictures);
    cairo_destroy(cr);
    cairo_surface_flush(frame);
    std::string png;
    const bool encoded = cairo_surface_write_to_png_stream(frame, appendPng, &png) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(frame);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(png.data(), std::streamsize(png.size()));
    // Closed explicitly so that a failed flush shows in the stream's state, tested next, and the
    // file is complete before the signal.
    file.close();
    // The order matters: the signal is sent only once encoding and writing have succeeded.
    if (!encoded || !file || !benchsupport::signalFirstFrame())
        return 1;
    std::printf("%s\n", path);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // string_view compares the characters; == on the bare pointers would compare addresses.
    if (argc == 3 && std::string_view(argv[1]) == "--snapshot")
        return snapshot(argv[2]);
    std::fputs("usage: bench_plain_first_screen --snapshot FILE.png\n", stderr);
    return 2;
}
