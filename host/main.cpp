// riffmeta: prints the metadata of RIFF WAVE and AVI files, read through the
// filter module. Paths come from the command line (directories are walked)
// and from --files-from lists; results leave in input order.
#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fields.h"
#include "format.h"
#include "http_io.h"   // RedactUrl
#include "locations.h"
#include "printer.h"
#include "readable.h"
#include "run.h"
#include "s3_config.h"

#ifndef RIFFMETA_VERSION
// Stands in when the build defines no version. It must be a string literal, since PrintVersion
// hands it to printf as %s.
#define RIFFMETA_VERSION "unknown"
#endif

namespace {

using namespace riffmeta::host;

// The three statuses that --help promises to scripts, so their values are part of the interface. A
// module that cannot be loaded or output that cannot be written also gives 1; an option the
// module's store refuses gives 2.
constexpr int kExitAllRead = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitUsage = 2;
// Upper bound of -j. The lower bound is 1, which leaves 0 free in Options::jobs to mean that -j
// was not given.
constexpr unsigned kMaxJobs = 1024;
// Bounds both --timeout and --max-time. It also keeps the conversion to milliseconds within 32
// bits: 3600 * 1000 is 3,600,000.
constexpr uint32_t kMaxTimeoutSeconds = 3600;
// Workers once a URL is met, unless -j says otherwise: each mostly waits for
// round trips, so more than the cores keep the network busy (at a 20 ms round
// trip, 32 workers read about 800 files a second; bench/remote), while one
// server sees no more connections than a modest crawler opens.
constexpr unsigned kUrlWorkers = 32;

// Must end with the newline after "Output (one of):", because PrintHelp appends the formats' lines
// directly to it and then kHelpAfterFormats. Both are raw strings, so every space and line break
// in them is printed as it stands.
constexpr const char* kHelpBeforeFormats = R"(Usage: riffmeta [OPTION]... PATH|URL...
Print the metadata of RIFF WAVE and AVI files: INFO and Exif texts, channel
count, sample rate, frame size and stream names, read by the riffmeta filter
module. A directory is walked recursively; symbolic links inside it are not
followed unless -L is given. An http:// or https:// URL, wherever a path may
stand, is read with range requests: its headers, not the whole file. So is
an object s3://BUCKET/KEY, by requests signed with the credentials the AWS
CLI would use; a prefix s3://BUCKET/PREFIX/ is listed and walked as a folder.

A walk reads the WAVE and AVI files it finds and skips the rest, by their
first bytes; a file named on the command line or in a list that is not
WAVE or AVI is an error. PATH '-' reads one file from standard input.

Input:
  --files-from FILE   read one path per line from FILE ('-': standard input)
  -0, --null          the paths of --files-from lists end with a NUL byte, not
                      a newline (as find -print0 writes them)
  -L, --follow-symlinks
                      follow symbolic links while walking directories
Output (one of):
)";

// Where the descriptions of the options begin, after "  ".
constexpr size_t kHelpColumn = 20;
// The formats' lines come from their table, then:
constexpr const char* kHelpAfterFormats = R"(  --fields LIST       keep only these properties (any form but --trace): names
                      such as title,sample_rate, or stream2.channels for one
                      stream's; with --csv, exactly these columns
  -v, --verbose       list each file a walk skipped, with the reason
  --summary           end with one line on standard error: files read,
                      skipped and failed, and the time taken
Reading:
  -j, --jobs N        read with N workers (default: the number of cores,
                      and 32 once a URL is met); output stays in input order
  --buffer-kb N       the module's read buffer, in KB (1 to 65536; option 112)
  --base-properties   only what the module's base set emits: no format fields,
                      sources or derived values, and texts cut by the file's
                      end or a failed read are not marked "cut" (option 113
                      off)
  --io-uring          open the files of each batch through io_uring, so that
                      their first reads overlap: faster on a cold cache, no
                      faster on a warm one; where the kernel refuses it,
                      files are read one at a time, with the same output
  --module PATH       the filter module to load (default: the libriffmeta.so
                      installed beside this program)
  -h, --help          show this help and exit
  -V, --version       show the version of riffmeta and of the module, and exit
URLs:
  --cacert FILE       trust the certificates in FILE (PEM) instead of the
                      system's
  --insecure          do not verify the server's certificate or name
  --timeout SECONDS   give up a connection not made, or a transfer stalled,
                      after SECONDS (default: 10)
  --max-time SECONDS  give up a file whose requests, redirects, retries and
                      waits take longer than SECONDS in all (default: 60)
  --same-host         follow redirects only to the host the URL names
                      (redirects from https to http and to link-local
                      addresses are always refused)
  --forward-budget MIB  from a server that ignores Range requests, read at
                      most MIB MiB of a file (default 64); what was read stands
                      and the file says "incomplete" (no_range_support)
Object storage (s3://; credentials from AWS_ACCESS_KEY_ID,
AWS_SECRET_ACCESS_KEY, AWS_SESSION_TOKEN, or AWS_PROFILE's keys in
~/.aws/credentials and ~/.aws/config; never from the command line):
  --s3-endpoint URL   an S3-compatible store (MinIO, Ceph, R2) instead of AWS
                      (default: AWS_ENDPOINT_URL_S3, AWS_ENDPOINT_URL)
  --s3-region NAME    the region to sign for (default: AWS_REGION,
                      AWS_DEFAULT_REGION, the profile's, else us-east-1)
  --s3-path-style     address buckets as ENDPOINT/BUCKET/KEY (the default for
                      --s3-endpoint) rather than BUCKET.ENDPOINT/KEY (AWS's)
  --s3-virtual-host   address buckets as BUCKET.ENDPOINT/KEY, also for
                      --s3-endpoint
  --s3-no-sign        send requests unsigned, for public buckets
  --s3-page-keys N    keys per listing page (1 to 1000, default 1000)
Short options group: -Lj8 is -L -j 8.

Exit status: 0 when every file was read (skipped ones do not count), 1 when
any could not be (each gets one line on standard error), 2 for a usage error.
The JSON schema is described in riffmeta-json(5): man 5 riffmeta-json.
)";

// What ParseArguments fills in and main acts on. The initial values mean "not given"; the optional
// members let main tell an option left out from one given with its default value.
struct Options {
    // The first row of the formats' table is the default, so reordering that table changes what a
    // plain run prints.
    const FormatChoice* format = &Formats()[0];
    // Needed beside `format`, because the pointer alone cannot tell the default from the same row
    // asked for by name.
    bool formatGiven = false;
    unsigned jobs = 0;
    std::optional<std::string> modulePath;
    // When absent, main does not touch the module's read buffer option at all.
    std::optional<uint32_t> bufferKb;
    bool baseProperties = false;
    bool followSymlinks = false;
    bool nulSeparated = false;
    bool ioUring = false;
    HttpSettings http;
    S3Settings s3;
    bool verbose = false;
    bool summary = false;
    // Set only after the whole command line is read, because which names are valid depends on
    // --base-properties, which may come after --fields.
    std::optional<FieldFilter> fields;
    bool help = false;
    bool version = false;
    // Paths and lists together, in the order they were written; results leave in this order.
    std::vector<RunInput> inputs;
};

// The bare message, without the program's name or a newline: main adds both, with the hint to try
// --help.
struct UsageError {
    std::string message;
};

// Reads a whole number within [low, high]. All of the text must be used up, so "8x" fails, as do
// "", " 8" and "+8", which from_chars does not accept; a value too large for T fails as well
// rather than wrapping. `out` is written only on success, so a caller's default survives a bad
// value.
template <class T>
bool ParseNumber(std::string_view text, T low, T high, T& out)
{
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high) return false;
    out = value;
    return true;
}

// Codes of the options that have no short form.
enum LongOnly : int {
    // Starting above every character code keeps these values apart from the short options in the
    // switch of ParseArguments, and lets its default branch tell a long option's code from a
    // letter.
    kFirstLongOnly = 256, // above every letter
    kOptBufferKb = kFirstLongOnly,
    kOptModule,
    kOptFilesFrom,
    kOptCacert,
    kOptInsecure,
    kOptTimeout,
    kOptMaxTime,
    kOptSameHost,
    kOptForwardBudget,
    kOptS3Endpoint,
    kOptS3Region,
    kOptS3PathStyle,
    kOptS3VirtualHost,
    kOptS3NoSign,
    kOptS3PageKeys,
    kOptFields,
    kOptSummary,
    kOptIoUring,
    kOptBaseProperties,
    // Must stay above every other code: ParseArguments takes any code from here on that falls
    // within the table as a row's index, so 514 is Formats()[2].
    kOptFirstFormat = 512, // then one code per row of Formats()
};

// After the formats' options (LongOptions).
constexpr option kOtherLongOptions[] = {
    {"fields", required_argument, nullptr, kOptFields},
    {"verbose", no_argument, nullptr, 'v'},
    {"summary", no_argument, nullptr, kOptSummary},
    {"jobs", required_argument, nullptr, 'j'},
    {"buffer-kb", required_argument, nullptr, kOptBufferKb},
    {"base-properties", no_argument, nullptr, kOptBaseProperties},
    {"io-uring", no_argument, nullptr, kOptIoUring},
    {"module", required_argument, nullptr, kOptModule},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"cacert", required_argument, nullptr, kOptCacert},
    {"insecure", no_argument, nullptr, kOptInsecure},
    {"timeout", required_argument, nullptr, kOptTimeout},
    {"max-time", required_argument, nullptr, kOptMaxTime},
    {"same-host", no_argument, nullptr, kOptSameHost},
    {"forward-budget", required_argument, nullptr, kOptForwardBudget},
    {"s3-endpoint", required_argument, nullptr, kOptS3Endpoint},
    {"s3-region", required_argument, nullptr, kOptS3Region},
    {"s3-path-style", no_argument, nullptr, kOptS3PathStyle},
    {"s3-virtual-host", no_argument, nullptr, kOptS3VirtualHost},
    {"s3-no-sign", no_argument, nullptr, kOptS3NoSign},
    {"s3-page-keys", required_argument, nullptr, kOptS3PageKeys},
    {nullptr, 0, nullptr, 0},
};

// --files-from and the rest, with one option per format after -L.
std::vector<option> LongOptions()
{
    // Built at run time because the formats' options come from their table. The names are passed
    // to getopt as C strings, so each row's option text must end with a NUL, as a string literal
    // does, and must outlive the parsing.
    std::vector<option> options = {
        {"files-from", required_argument, nullptr, kOptFilesFrom},
        {"null", no_argument, nullptr, '0'},
        {"follow-symlinks", no_argument, nullptr, 'L'},
    };
    std::span<const FormatChoice> formats = Formats();
    // The index counts all rows, also those without an option, so that the code minus
    // kOptFirstFormat leads straight back to the row.
    for (size_t i = 0; i < formats.size(); ++i)
        if (!formats[i].option.empty())
            options.push_back({formats[i].option.data(), no_argument, nullptr, kOptFirstFormat + static_cast<int>(i)});
    // Has to come last: its final entry of zeros is what tells getopt_long where the table ends.
    options.insert(options.end(), std::begin(kOtherLongOptions), std::end(kOtherLongOptions));
    return options;
}

// '-': paths come back in their place among the options, so that lists and
// paths keep their order; ':': a missing value is reported, not printed.
constexpr const char* kShortOptions = "-:0Lj:hVv";
// The short options without a value: also the codes of their long forms.
constexpr const char* kShortFlags = "0LhVv";

// "--json, --jsonl, --csv and --trace exclude each other", from the table.
std::string FormatsExcludeEachOther()
{
    // A row without an option is left out, since it cannot be asked for by name and so cannot
    // conflict.
    std::vector<std::string_view> names;
    for (const FormatChoice& format : Formats())
        if (!format.option.empty()) names.push_back(format.option);
    std::string message;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i != 0) message += i + 1 == names.size() ? " and " : ", ";
        message += "--";
        message += names[i];
    }
    return message + " exclude each other";
}

// --help, with a line for each format.
void PrintHelp()
{
    std::string help = kHelpBeforeFormats;
    for (const FormatChoice& format : Formats()) {
        // The row without an option is shown as "(default)", since there is nothing to type for
        // it.
        std::string name = format.option.empty() ? "(default)" : "--" + std::string(format.option);
        help += "  ";
        help += name;
        // Pads the name so that descriptions line up: "(default)" has 9 characters and gets 11
        // spaces. A name of 20 or more still gets one space; without that case the unsigned
        // subtraction would wrap to a huge count.
        help.append(name.size() < kHelpColumn ? kHelpColumn - name.size() : 1, ' ');
        help += format.help;
        help += '\n';
    }
    help += kHelpAfterFormats;
    std::fputs(help.c_str(), stdout);
}

// A long option as written, without "=value".
std::string LongName(std::string_view arg) { return std::string(arg.substr(0, arg.find('='))); }

// Works in two stages. The getopt loop records the options and refuses values that are wrong by
// themselves; the checks after it need the whole command line, such as --fields against the format
// or how often standard input is used. Returns nothing on success. After an error `options` may be
// half filled and is not to be used. --help and --version do not end the parsing, so a later
// mistake is still reported.
std::optional<UsageError> ParseArguments(int argc, char** argv, Options& options)
{
    std::span<const FormatChoice> formats = Formats();
    // Rows are compared by address: naming the same format twice is accepted, naming two different
    // ones is refused in either order.
    auto setFormat = [&](const FormatChoice& format) -> std::optional<UsageError> {
        if (options.formatGiven && options.format != &format) return UsageError{FormatsExcludeEachOther()};
        options.format = &format;
        options.formatGiven = true;
        return std::nullopt;
    };
    const std::vector<option> longOptions = LongOptions();
    std::optional<std::string> fieldsList;
    // Stops getopt from printing its own messages; the ':' and default branches below word them
    // instead.
    opterr = 0;
    optind = 1;
    for (;;) {
        const int code = getopt_long(argc, argv, kShortOptions, longOptions.data(), nullptr);
        if (code == -1) break;
        std::optional<UsageError> error;
        // The formats' codes depend on the size of their table, so they cannot be case labels and
        // are handled before the switch.
        if (code >= kOptFirstFormat && static_cast<size_t>(code - kOptFirstFormat) < formats.size()) {
            if ((error = setFormat(formats[static_cast<size_t>(code - kOptFirstFormat)]))) return error;
            continue;
        }
        switch (code) {
        // Code 1 is how getopt returns an argument that is no option, owing to the leading '-' in
        // kShortOptions. Without it the paths would be moved behind the options and lose their
        // place among the lists.
        case 1: options.inputs.push_back({false, optarg}); break;
        case kOptFilesFrom:
            // "--files-from=" arrives here with an empty value, which getopt counts as a value
            // given.
            if (*optarg == '\0') return UsageError{"--files-from needs a file or -"};
            options.inputs.push_back({true, optarg});
            break;
        case '0': options.nulSeparated = true; break;
        case 'L': options.followSymlinks = true; break;
        case kOptFields: {
            // Parsed again below, once --base-properties is known.
            Result<FieldFilter> fields = FieldFilter::Parse(optarg);
            // The first parse only finds mistakes early. Of several --fields the last one counts,
            // but each has to parse.
            if (!fields) return UsageError{fields.reason()};
            fieldsList = optarg;
            break;
        }
        case 'v': options.verbose = true; break;
        case kOptSummary: options.summary = true; break;
        case 'j':
            if (!ParseNumber<unsigned>(optarg, 1, kMaxJobs, options.jobs))
                return UsageError{"--jobs needs a number from 1 to " + std::to_string(kMaxJobs)};
            break;
        case kOptBufferKb: {
            // Parsed into a local, since ParseNumber needs a plain number to write to and the
            // optional must stay empty until the value is known to be good.
            uint32_t kb = 0;
            if (!ParseNumber<uint32_t>(optarg, 1, kMaxBufferKb, kb))
                return UsageError{"--buffer-kb needs a number from 1 to " + std::to_string(kMaxBufferKb)};
            options.bufferKb = kb;
            break;
        }
        case kOptIoUring: options.ioUring = true; break;
        case kOptBaseProperties: options.baseProperties = true; break;
        case kOptModule:
            if (*optarg == '\0') return UsageError{"--module needs a path"};
            options.modulePath = std::string(optarg);
            break;
        case kOptCacert:
            if (*optarg == '\0') return UsageError{"--cacert needs a file"};
            options.http.caFile = optarg;
            break;
        case kOptInsecure: options.http.insecure = true; break;
        case kOptTimeout:
        case kOptMaxTime: {
            uint32_t seconds = 0;
            if (!ParseNumber<uint32_t>(optarg, 1, kMaxTimeoutSeconds, seconds))
                return UsageError{std::string(code == kOptTimeout ? "--timeout" : "--max-time") +
                                  " needs a number of seconds from 1 to " + std::to_string(kMaxTimeoutSeconds)};
            // --timeout sets two bounds in different units: 10 gives 10000 ms for connecting and
            // 10 s for a stalled transfer. --max-time sets only the bound for the whole file.
            if (code == kOptMaxTime) {
                options.http.maxFileMs = seconds * 1000;
            } else {
                options.http.connectTimeoutMs = seconds * 1000;
                options.http.stallSeconds = seconds;
            }
            break;
        }
        case kOptSameHost: options.http.sameHost = true; break;
        case kOptForwardBudget: {
            uint32_t mib = 0;
            if (!ParseNumber<uint32_t>(optarg, 1, HttpSettings::kMaxForwardBudgetMib, mib))
                return UsageError{"--forward-budget needs a number of MiB from 1 to " +
                                  std::to_string(HttpSettings::kMaxForwardBudgetMib)};
            // Widened before the shift: 4096 MiB would be 2^32 bytes and come out as 0 in 32 bits.
            // The default of 64 MiB is 67,108,864 bytes.
            options.http.forwardBudgetBytes = uint64_t{mib} << 20;
            break;
        }
        case kOptS3Endpoint:
            if (*optarg == '\0') return UsageError{"--s3-endpoint needs a URL"};
            options.s3.endpoint = optarg;
            break;
        case kOptS3Region:
            if (*optarg == '\0') return UsageError{"--s3-region needs a region name"};
            options.s3.region = optarg;
            break;
        // This and --s3-virtual-host write the same member, so the later one on the command line
        // wins.
        case kOptS3PathStyle: options.s3.addressing = S3Settings::Addressing::Path; break;
        case kOptS3VirtualHost: options.s3.addressing = S3Settings::Addressing::Virtual; break;
        case kOptS3NoSign: options.s3.unsignedRequests = true; break;
        case kOptS3PageKeys:
            if (!ParseNumber<uint32_t>(optarg, 1, 1000, options.s3.listPageKeys))
                return UsageError{"--s3-page-keys needs a number from 1 to 1000"};
            break;
        case 'h': options.help = true; break;
        case 'V': options.version = true; break;
        case ':': { // only the last argument can lack its value
            // Any argument that followed would have been taken as the value, so the option is the
            // last one. A long option is named as it was typed; for a group such as "-Lj" optopt
            // holds the letter, and the message says "-j".
            std::string_view last = argv[argc - 1];
            std::string name = last.starts_with("--") ? LongName(last) : std::string("-") + static_cast<char>(optopt);
            return UsageError{"option " + name + " needs a value"};
        }
        default: // '?'
            // optopt: 0 for an unknown or ambiguous long option, the code of
            // a long one given a value it does not take, else the unknown
            // short letter (perhaps inside a group, which getopt has not left).
            if (optopt == 0) return UsageError{"unknown option " + Printable(LongName(argv[optind - 1]))};
            // "--help=x" comes here with optopt 'h', the code that "help" has in the table, and
            // "--insecure=x" with a code of 256 or more. The value is cut off for the message,
            // which names "--help". The test for 0 must come first, since strchr also finds the
            // NUL that ends kShortFlags.
            if (optopt >= kFirstLongOnly || std::strchr(kShortFlags, optopt) != nullptr)
                return UsageError{"option " + LongName(argv[optind - 1]) + " takes no value"};
            // The letter is taken from optopt, not from argv, because in "-Lx" getopt is still
            // inside the argument and optind has not moved past it.
            return UsageError{"unknown option " + Printable(std::string("-") + static_cast<char>(optopt))};
        }
        if (error) return error;
    }
    // Everything here is a path, even if it begins with '-' like an option.
    for (int i = optind; i < argc; ++i) options.inputs.push_back({false, argv[i]}); // after "--"
    if (fieldsList) {
        // Without the extended set, its names are no fields.
        Result<FieldFilter> fields = FieldFilter::Parse(*fieldsList, !options.baseProperties);
        // Fails where the first parse succeeded if a name belongs to the extended set and
        // --base-properties was given.
        if (!fields) return UsageError{fields.reason()};
        options.fields = std::move(fields).value();
    }
    // --help and --version are the only runs that need no input.
    if (!options.help && !options.version && options.inputs.empty()) return UsageError{"no file given"};
    if (options.fields && options.format->fields == FieldsUse::Refused)
        return UsageError{"--fields does not apply to --" + std::string(options.format->option)};
    // Standard input can be read once: as one file, or as one list.
    size_t stdinUses = 0;
    // Each comparison adds 0 or 1, and lists count as well as paths: "- --files-from -" makes 2
    // and is refused.
    for (const RunInput& input : options.inputs) stdinUses += input.value == kStandardInput;
    if (stdinUses > 1) return UsageError{"standard input ('-') can be read only once"};
    // A URL no row reads would fail every time it is given: a usage error
    // (in a list, that entry fails with the kind `url`).
    for (const RunInput& input : options.inputs) {
        // Only locations named directly are tested, as a list's value is the name of the list and
        // its entries are not read yet. The message shows the URL through RedactUrl, so that a
        // password in it does not reach the terminal.
        if (!input.isList && LocationKindOf(input.value).unsupported)
            return UsageError{Printable(RedactUrl(input.value)) + ": " + UnsupportedSchemeReason(input.value)};
    }
    // An endpoint or region given that cannot be used would fail every object
    // (the environment's are the files' failures: kind url).
    if (Result<S3Config> given = ResolveS3Config(options.s3, [](const char*) { return std::optional<std::string>(); });
        !given)
        return UsageError{"--s3-endpoint or --s3-region: " + Printable(given.reason())};
    // A certificate file that cannot be read would fail every https URL.
    if (!options.http.caFile.empty()) {
        std::FILE* file = std::fopen(options.http.caFile.c_str(), "rb");
        if (file == nullptr)
            return UsageError{"--cacert " + Printable(options.http.caFile) + ": " + std::strerror(errno)};
        char first = 0;
        // Opening is not proof enough: fopen can open a directory for reading, and only the read
        // then fails. An empty file passes here, since reaching the end is no read error. The
        // result is kept before fclose, after which the stream may not be asked.
        bool readable = std::fread(&first, 1, 1, file) == 1 || !std::ferror(file);
        std::fclose(file);
        if (!readable) return UsageError{"--cacert " + Printable(options.http.caFile) + ": cannot be read (a directory?)"};
    }
    return std::nullopt;
}

// `module` may be null, and only then is `loadError` used. The program's own version is printed
// first, so that it appears even when the module does not load; the reason then goes to standard
// error and the status is 1.
int PrintVersion(const Module* module, const std::string& modulePath, const std::string& loadError)
{
    std::printf("riffmeta %s\n", RIFFMETA_VERSION);
    if (module == nullptr) {
        std::fprintf(stderr, "riffmeta: %s\n", Printable(loadError).c_str());
        return kExitSomeFailed;
    }
    const ModuleInfo& info = module->info();
    std::printf("module: %s\n", Printable(modulePath).c_str());
    std::printf("module built: %s %s\n", Printable(info.buildDate).c_str(), Printable(info.buildTime).c_str());
    std::printf("interface: version %u, marker 0x%08X, file types", VW_INTERFACE_VERSION, info.marker);
    for (int16_t type : info.fileTypes) std::printf(" %d", type);
    std::printf("\n");
    return kExitAllRead;
}

} // namespace

// The order matters: arguments are checked first, --help is answered before the module is looked
// for, and the module's options are set before any file is read. RunInputs then does all the
// reading, and the printer is ended before the exit status is decided.
int main(int argc, char** argv)
{
    // Taken before anything else, so the time that Report gets includes parsing and loading the
    // module.
    const auto started = std::chrono::steady_clock::now();
    Options options;
    if (auto error = ParseArguments(argc, argv, options)) {
        std::fprintf(stderr, "riffmeta: %s\nTry 'riffmeta --help'.\n", error->message.c_str());
        return kExitUsage;
    }
    // Comes before loading, so that the help can be shown even where no module is installed.
    if (options.help) {
        PrintHelp();
        return kExitAllRead;
    }

    // From here on either `module` is set or `loadError` says why not, whether the search or the
    // load failed. Neither failure ends the program at once, because --version still has something
    // to print.
    std::string modulePath;
    std::string loadError;
    std::unique_ptr<Module> module;
    if (options.modulePath) {
        modulePath = *options.modulePath;
    } else if (Result<std::string> found = Module::DefaultPath()) {
        modulePath = found.value();
    } else {
        loadError = found.reason();
    }
    // An empty path means that the search failed; skipping the load keeps its reason in
    // `loadError`.
    if (!modulePath.empty()) {
        Result<std::unique_ptr<Module>> loaded = Module::Load(modulePath);
        if (loaded) {
            module = std::move(loaded).value();
        } else {
            loadError = loaded.reason();
        }
    }
    // Must precede the null check below, since PrintVersion deals with a missing module itself.
    if (options.version) return PrintVersion(module.get(), modulePath, loadError);
    if (module == nullptr) {
        std::fprintf(stderr, "riffmeta: %s\n", Printable(loadError).c_str());
        return kExitSomeFailed;
    }
    // Set before RunInputs starts, so that the size holds for the whole run.
    if (options.bufferKb && !SetReadBufferKb(*options.bufferKb)) {
        std::fprintf(stderr, "riffmeta: the option store refused --buffer-kb\n");
        return kExitUsage;
    }
    // Called in every run, with on or off stated outright, rather than relying on the module's own
    // default.
    if (!SetExtendedProperties(!options.baseProperties)) {
        std::fprintf(stderr, "riffmeta: the option store refused option 113\n");
        return kExitUsage;
    }

    // Points into `options`, which lives until main returns; null means that no --fields was
    // given.
    const FieldFilter* fields = options.fields ? &*options.fields : nullptr;
    // Declared before the printer that is built on it, and so destroyed after it.
    const std::unique_ptr<Format> format = MakeFormat(*options.format, fields);
    Printer printer(*format);
    // Before RunInputs, whose callbacks print through this printer; End is its counterpart after
    // the last result.
    printer.Begin();
    RunSettings settings;
    settings.workers = options.jobs != 0 ? options.jobs : DefaultWorkerCount();
    // With -j the given number holds for URLs too, and 0 says that there is no separate count.
    // Otherwise a machine with 8 cores grows to 32 workers once a URL is met, while one with 64
    // stays at 64, as the larger number is taken.
    settings.urlWorkers = options.jobs != 0 ? 0 : std::max(kUrlWorkers, settings.workers);
    // Borrowed, as is the S3 pointer below: both point into `options`, which must not change or go
    // away while RunInputs works.
    settings.read.http = &options.http;
    settings.read.s3 = &options.s3;
    settings.followSymlinks = options.followSymlinks;
    settings.ioUring = options.ioUring;
    settings.listSeparator = options.nulSeparated ? '\0' : '\n';
    settings.listSkipped = options.verbose;
    settings.workerStart = {.ownDescriptorTable = true, .ownCredentials = true};
    // The format decides: a trace is kept only if the chosen format says it needs one.
    settings.read.keepTrace = format->keepsTrace();
    // These callbacks are the run's only way to the output shown here; they capture the printer by
    // reference, so it must outlive the call to RunInputs.
    RunOutput output{
        [&](std::string_view out, std::string_view err, const RunCounts& counts) { printer.Print(out, err, counts); },
        [&] { printer.Flush(); },
    };
    // Rendering and printing are separate steps: the lambda turns one result into text for
    // standard output and standard error, and `output` above takes such text to the printer.
    // Inside the lambda `format` is the Format itself, not the pointer that owns it.
    RunInputs(
        *module, options.inputs, settings,
        [&format = *format](FileResult&& result, std::string& out, std::string& err) {
            RenderFile(format, result, out, err);
        },
        output);
    // Returns 0 or an errno value. Write errors are gathered here, so a full disk or a closed pipe
    // shows in the exit status instead of passing as success.
    const int writeError = printer.End();
    const bool written = writeError == 0;
    if (!written) std::fprintf(stderr, "riffmeta: cannot write the output: %s\n", std::strerror(writeError));
    // Called even after a failed write, so that the counts and the time are still reported.
    printer.Report(options.summary, options.verbose,
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    // Lost output outweighs the counts: the status is 1 even if every file was read.
    if (!written) return kExitSomeFailed;
    return printer.failed() == 0 ? kExitAllRead : kExitSomeFailed;
}
