/*
 * Downloads a file with libcurl so that the destination receives it only once it is complete and
 * checked. downloadFile checks the address, obtains the curl functions, and lets onData write and
 * hash each block into a temporary file while onProgress watches for stop requests. A Transfer on
 * its stack is shared with both callbacks and records why they ended a transfer. After closing the
 * file and comparing the checksum, it commits the temporary file to the destination.
 */
#include "speech/whisper/download.h"

#include "common/files.h"
#include "common/paths.h"
#include "speech/whisper/sha1.h"

#include <curl/curl.h>

#ifndef _WIN32
#include <dlfcn.h>
#endif

#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

namespace nomeva::whisper {

namespace {

std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Lives for one downloadFile call and is reached by the callbacks through curl's user pointer. The
// three flags are needed because curl's own result only says that a callback stopped the transfer,
// not why.
struct Transfer {
    std::FILE* file = nullptr;
    Sha1* digest = nullptr;
    std::uint64_t received = 0;
    std::uint64_t maxBytes = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    bool cancelled = false;
    const DownloadRequest* request = nullptr;
};

// Any return value other than the number of bytes offered makes curl fail the transfer. The digest
// is updated after a full write, so it covers exactly the bytes handed to the file.
std::size_t onData(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (t.request->stop.stop_requested()) {
        t.cancelled = true;
        return 0;
    }
    // The limit itself is allowed: with maxBytes 100 and 90 received, a block of 10 passes and one
    // of 11 is refused. Zero means no limit.
    if (t.maxBytes && t.received + bytes > t.maxBytes) {
        t.tooLarge = true;
        return 0; // makes curl stop with a write error
    }
    if (std::fwrite(data, 1, bytes, t.file) != bytes) {
        t.writeFailed = true;
        return 0;
    }
    t.digest->update(data, bytes);
    t.received += bytes;
    return bytes;
}

// Curl calls this also while no data arrives, so a stop request is noticed during connecting or a
// stall, when onData is not running. A non-zero result aborts the transfer.
int onProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
    auto& t = *static_cast<Transfer*>(user);
    if (t.request->stop.stop_requested()) {
        t.cancelled = true;
        return 1;
    }
    if (t.maxBytes && total > 0 && static_cast<std::uint64_t>(total) > t.maxBytes) {
        t.tooLarge = true;
        return 1; // abort: announced larger than allowed
    }
    // Runs on the thread that called downloadFile, so a slow handler holds up the transfer.
    if (t.request->progress && now > 0)
        t.request->progress(static_cast<std::uint64_t>(now), total > 0 ? static_cast<std::uint64_t>(total) : 0);
    return 0;
}

// The few calls a download makes. On Linux the library is opened at the first download rather
// than linked: with the TLS, LDAP and Kerberos libraries it pulls in, linking it cost every
// start of the window 10 to 18 ms, for a download that happens once.
struct CurlApi {
    // Taking the types from curl's header keeps the pointers in step with its declarations;
    // decltype does not evaluate its operand and so needs no linking.
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    // Variadic, and called through a pointer without the header's type checks: numeric options
    // must be passed as long or curl_off_t, exactly as curl expects, hence the 1L literals below.
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
};

#ifdef _WIN32
CurlApi loadCurl()
{
    return {&curl_global_init, &curl_easy_init, &curl_easy_cleanup, &curl_easy_setopt,
            &curl_easy_perform, &curl_easy_getinfo, &curl_easy_strerror};
}
#else
struct LibraryCloser {
    void operator()(void* handle) const { dlclose(handle); }
};

template <typename Function>
void resolve(void* library, const char* name, Function& out)
{
    out = reinterpret_cast<Function>(dlsym(library, name));
    if (!out)
        throw DownloadError("Download non disponibile: la libreria di rete (libcurl) è incompleta");
}

CurlApi loadCurl()
{
    // Kept open until the process ends: curl's global state lives in it.
    static std::unique_ptr<void, LibraryCloser> library;
    // Called by curl() with its mutex held, so the static handle needs no lock of its own. If a
    // symbol is missing the handle stays open and the next attempt goes straight to resolving.
    if (!library)
        library.reset(dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL));
    if (!library)
        throw DownloadError("Download non disponibile: manca la libreria di rete (libcurl)");
    CurlApi api;
    resolve(library.get(), "curl_global_init", api.globalInit);
    resolve(library.get(), "curl_easy_init", api.easyInit);
    resolve(library.get(), "curl_easy_cleanup", api.easyCleanup);
    resolve(library.get(), "curl_easy_setopt", api.easySetopt);
    resolve(library.get(), "curl_easy_perform", api.easyPerform);
    resolve(library.get(), "curl_easy_getinfo", api.easyGetinfo);
    resolve(library.get(), "curl_easy_strerror", api.easyStrerror);
    return api;
}
#endif

// Loaded and initialised once, whichever thread downloads first; a failure is tried again.
const CurlApi& curl()
{
    static std::mutex mutex;
    static std::optional<CurlApi> api;
    std::lock_guard lock(mutex);
    if (!api) {
        CurlApi loaded = loadCurl();
        loaded.globalInit(CURL_GLOBAL_DEFAULT);
        // Stored after loading has succeeded, so an exception leaves it empty and the next caller
        // starts again. It is never reset, which keeps the returned reference valid after the lock
        // is released.
        api = loaded;
    }
    return *api;
}

// Uses the destination's own folder so that the final rename need not cross file systems. The
// random suffix keeps simultaneous downloads of one file apart: for "a.bin" and 42 the name is
// "a.bin.scaricamento-0000002a".
std::filesystem::path temporaryBeside(const std::filesystem::path& destination)
{
    std::random_device device;
    const unsigned suffix = device();
    char text[16];
    std::snprintf(text, sizeof text, "%08x", suffix);
    return destination.parent_path() / pathFromUtf8(pathToUtf8(destination.filename()) + ".scaricamento-" + text);
}

} // namespace

bool addressAllowed(const std::string& url, const DownloadPolicy& policy)
{
    const std::string scheme = lower(url.substr(0, url.find("://")));
    if (url.find("://") == std::string::npos)
        return false;
    return scheme == "https" || (policy.allowPlainHttp && scheme == "http");
}

std::string fileSha1(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw DownloadError("Impossibile leggere " + pathToUtf8(path));
    Sha1 digest;
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually comes up short and sets the stream's fail state, yet its bytes
        // still count; gcount tells how many to hash.
        if (in.gcount() > 0)
            digest.update(buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    return digest.finish();
}

void downloadFile(const DownloadRequest& request)
{
    // Checked before the library is loaded or the disk touched, so a refused address leaves no
    // folder or temporary file behind.
    if (!addressAllowed(request.url, request.policy))
        throw DownloadError("Indirizzo non consentito (serve https): " + request.url);
    if (request.stop.stop_requested())
        throw DownloadError("Download annullato");
    const CurlApi& api = curl();
    std::error_code ec;
    // The error is not examined here: if the folder is missing, opening the temporary file fails
    // and reports it.
    std::filesystem::create_directories(request.destination.parent_path(), ec);
    const std::filesystem::path temporary = temporaryBeside(request.destination);

    Transfer t;
    t.maxBytes = request.maxBytes;
    t.request = &request;
    t.file = openFile(temporary, "wb");
    if (!t.file)
        throw DownloadError("Impossibile scrivere nella cartella dei dati: " + pathToUtf8(temporary.parent_path()));
    Sha1 digest;
    t.digest = &digest;
    // Every failure after the file is opened must call this before throwing, since no destructor
    // does it. It closes first because Windows does not normally delete an open file, and the null
    // pointer prevents a second close.
    const auto discard = [&] {
        if (t.file)
            std::fclose(t.file);
        t.file = nullptr;
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
    };

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(api.easyInit(), api.easyCleanup);
    if (!handle) {
        discard();
        throw DownloadError("Download non disponibile");
    }
    const char* protocols = request.policy.allowPlainHttp ? "http,https" : "https";
    // Starts empty so that the message below can tell whether curl wrote details, and otherwise
    // fall back on its general text.
    char curlError[CURL_ERROR_SIZE] = {};
    api.easySetopt(handle.get(), CURLOPT_URL, request.url.c_str());
    api.easySetopt(handle.get(), CURLOPT_PROTOCOLS_STR, protocols);
    // addressAllowed sees the first address alone; this applies the same rule to redirects, so an
    // https address cannot lead to plain http unless the policy permits it.
    api.easySetopt(handle.get(), CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    api.easySetopt(handle.get(), CURLOPT_FOLLOWLOCATION, 1L);
    api.easySetopt(handle.get(), CURLOPT_MAXREDIRS, 8L);
    // Makes a status of 400 or above an error; otherwise the server's error page would be saved as
    // the file.
    api.easySetopt(handle.get(), CURLOPT_FAILONERROR, 1L);
    // Keeps curl from using signals for timeouts, which is unsuitable when several threads are
    // running.
    api.easySetopt(handle.get(), CURLOPT_NOSIGNAL, 1L);
    api.easySetopt(handle.get(), CURLOPT_CONNECTTIMEOUT, request.connectTimeoutSeconds);
    // Together with the next option this gives up when the speed stays below 1 byte per second for
    // stallSeconds. There is no limit on the total time, so a slow but steady download may finish.
    api.easySetopt(handle.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    api.easySetopt(handle.get(), CURLOPT_LOW_SPEED_TIME, request.stallSeconds);
    api.easySetopt(handle.get(), CURLOPT_ERRORBUFFER, curlError);
    api.easySetopt(handle.get(), CURLOPT_USERAGENT, "nomeva");
#ifdef _WIN32
    // Schannel checks the server against the Windows certificate store, as the browsers there do.
    api.easySetopt(handle.get(), CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
    api.easySetopt(handle.get(), CURLOPT_WRITEFUNCTION, onData);
    api.easySetopt(handle.get(), CURLOPT_WRITEDATA, &t);
    // Curl leaves the progress callback uncalled by default; without this, stop requests during a
    // stall would go unnoticed.
    api.easySetopt(handle.get(), CURLOPT_NOPROGRESS, 0L);
    api.easySetopt(handle.get(), CURLOPT_XFERINFOFUNCTION, onProgress);
    api.easySetopt(handle.get(), CURLOPT_XFERINFODATA, &t);
    // Lets curl refuse a file by its announced size; when none is announced, the count in onData
    // enforces the limit.
    if (request.maxBytes)
        api.easySetopt(handle.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBytes));

    const CURLcode result = api.easyPerform(handle.get());
    if (result != CURLE_OK) {
        long status = 0;
        api.easyGetinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
        discard();
        // The flags come before curl's code, which for these cases would be just a write error or
        // a callback abort and end in the general network message.
        if (t.cancelled)
            throw DownloadError("Download annullato");
        if (t.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
            throw DownloadError("Download interrotto: il file supera la dimensione massima");
        if (t.writeFailed)
            throw DownloadError("Download interrotto: impossibile scrivere il file");
        if (result == CURLE_HTTP_RETURNED_ERROR)
            throw DownloadError("Download non riuscito: il server ha risposto " + std::to_string(status));
        std::string reason;
        switch (result) {
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING: reason = "connessione interrotta"; break;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: reason = "indirizzo non trovato"; break;
        case CURLE_COULDNT_CONNECT: reason = "server non raggiungibile"; break;
        case CURLE_OPERATION_TIMEDOUT: reason = "tempo scaduto"; break;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE: reason = "connessione sicura non riuscita"; break;
        case CURLE_UNSUPPORTED_PROTOCOL: reason = "indirizzo non consentito"; break;
        default: reason = "errore di rete";
        }
        throw DownloadError("Download non riuscito: " + reason + " (" + (curlError[0] ? curlError : api.easyStrerror(result)) + ")");
    }
    // Buffered data may reach the disk only now, so a full disk can first show here. The stream is
    // gone even when closing fails, so the pointer is cleared before discard to avoid closing it
    // twice.
    if (std::fclose(t.file) != 0) {
        t.file = nullptr;
        discard();
        throw DownloadError("Download interrotto: impossibile scrivere il file");
    }
    t.file = nullptr;
    const std::string sha1 = digest.finish();
    // An empty expected checksum skips the comparison; an expected value in capitals is accepted.
    if (!request.sha1.empty() && sha1 != lower(request.sha1)) {
        discard();
        throw DownloadError("Download non valido: il checksum non corrisponde");
    }
    // Comes last, so a file already at the destination is left alone until the new one has passed
    // every check.
    ec = commitFile(temporary, request.destination);
    if (ec) {
        discard();
        throw DownloadError("Impossibile salvare il file scaricato: " + ec.message());
    }
}

} // namespace nomeva::whisper
