// The AWS CLI's order of finding things, and the URLs of buckets, objects
// and listing pages.
#include "s3_config.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "locations.h" // BeginsWithAnyCase

namespace riffmeta::host {
namespace {

// The url kind: a location or an endpoint that cannot be used.
Error UrlError(std::string reason) { return Error{std::move(reason), ErrorKind::kUrl}; }

// Bucket names as S3 allows them: 3-63 of a-z 0-9 . -, beginning and ending
// with a letter or digit. Older buckets may hold capitals and '_': allowed
// here (path-style reaches them), the host name form not.
bool IsBucketName(std::string_view name)
{
    // This length check comes first so that front() and back() below always have a character to
    // read.
    if (name.size() < 3 || name.size() > 63) return false;
    for (char c : name) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) return false;
    }
    return std::isalnum(static_cast<unsigned char>(name.front())) && std::isalnum(static_cast<unsigned char>(name.back()));
}

// A name that can be the first label of a host name (and of a TLS certificate's *.s3…).
bool IsHostLabel(std::string_view name)
{
    for (char c : name) {
        if (!(std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '-'))
            return false;
    }
    return true;
}

// Strips white space at both ends; text that is all white space comes back empty, because the
// second loop stops where the first one ended.
std::string Trimmed(std::string_view text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return std::string(text.substr(begin, end - begin));
}

// One INI file of the AWS CLI: section -> key -> value. A nested block
// ("s3 =" followed by indented lines) is kept as "s3.key".
using Sections = std::map<std::string, std::map<std::string, std::string>>;

// Returns nullopt when the file cannot be opened, which the caller treats like a file without the
// profile. A section that appears twice is merged, and of a key given twice the later value stays.
std::optional<Sections> ReadIni(const std::string& path)
{
    std::ifstream file(path);
    if (!file) return std::nullopt;
    Sections sections;
    std::string line, section, nested;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string trimmed = Trimmed(line);
        // Comments are recognised only at the start of a line: a '#' or ';' after a value stays
        // part of that value. Past this check the line holds at least one character, so line[0]
        // and front() are valid.
        if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == ';') continue;
        bool indented = std::isspace(static_cast<unsigned char>(line[0]));
        if (trimmed.front() == '[' && trimmed.back() == ']') {
            section = Trimmed(std::string_view(trimmed).substr(1, trimmed.size() - 2));
            nested.clear();
            // Creates the section even if no key follows, so that a profile with an empty body
            // still counts as found.
            sections[section];
            continue;
        }
        size_t equals = trimmed.find('=');
        // Lines without '=' and keys before the first section header are dropped silently. The
        // split is at the first '=', so a value may itself contain '=' characters.
        if (equals == std::string::npos || section.empty()) continue;
        std::string key = Trimmed(std::string_view(trimmed).substr(0, equals));
        std::string value = Trimmed(std::string_view(trimmed).substr(equals + 1));
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (indented && !nested.empty()) {
            sections[section][nested + "." + key] = value;
            continue;
        }
        // A key without a value opens a block and is not stored itself; a key with a value closes
        // whatever block was open.
        nested = value.empty() ? key : "";
        if (!value.empty()) sections[section][key] = value;
    }
    return sections;
}

// A path from the variable is used exactly as written, with no expansion of "~". Without HOME the
// result starts at the root, as in "/.aws/config".
std::string HomeFile(const Environment& environment, const char* variable, const char* name)
{
    if (std::optional<std::string> given = environment(variable); given && !given->empty()) return *given;
    std::optional<std::string> home = environment("HOME");
    return (home ? *home : std::string()) + "/.aws/" + name;
}

// Folds a variable that is set but empty into one that is unset, so the searches below move on to
// their next source.
std::optional<std::string> NonEmpty(const Environment& environment, const char* name)
{
    std::optional<std::string> value = environment(name);
    if (value && value->empty()) return std::nullopt;
    return value;
}

// Checks an endpoint and drops its trailing '/'.
Result<std::string> Endpoint(std::string given, std::string_view from)
{
    while (!given.empty() && given.back() == '/') given.pop_back();
    if (!BeginsWithAnyCase(given, "http://") && !BeginsWithAnyCase(given, "https://"))
        return UrlError("the endpoint " + std::string(from) + " is not an http:// or https:// URL");
    size_t hostAt = given.find("://") + 3;
    if (given.size() == hostAt || given.find_first_of("?#@ ", hostAt) != std::string::npos)
        return UrlError("the endpoint " + std::string(from) + " is not a plain scheme://host[:port]");
    return given;
}

// Signature V4 requires capital hex digits in percent escapes. The high four bits pick the first
// digit and the low four the second: 0x2F gives "%2F".
std::string HexByte(unsigned char c)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {'%', kDigits[c >> 4], kDigits[c & 15]};
}

} // namespace

Result<S3Location> ParseS3Location(std::string_view location)
{
    if (!BeginsWithAnyCase(location, kS3Prefixes[0])) return UrlError("not an s3:// location");
    std::string_view rest = location.substr(kS3Prefixes[0].size());
    size_t slash = rest.find('/');
    S3Location parsed;
    parsed.bucket.assign(rest.substr(0, slash));
    if (slash != std::string_view::npos) parsed.key.assign(rest.substr(slash + 1));
    if (parsed.bucket.empty()) return UrlError("an s3:// location without a bucket");
    if (!IsBucketName(parsed.bucket)) return UrlError("\"" + parsed.bucket + "\" is not a bucket name");
    // The length is passed explicitly because the set begins with a NUL, which would otherwise end
    // the literal and leave nothing to search for.
    if (parsed.key.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos)
        return UrlError("an object key with a control character");
    return parsed;
}

// The value is copied into a string because getenv's pointer may stop being valid once the
// environment changes. Set but empty stays distinct from unset here; NonEmpty is where the two are
// merged.
Environment ProcessEnvironment()
{
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

// Settles region, endpoint, addressing and keys in that order, since the default endpoint needs
// the region and the addressing needs to know whether the endpoint is custom. A bad region or
// endpoint fails the call. Missing keys do not: they are recorded in missingCredentials and the
// rest of the configuration is still returned.
Result<S3Config> ResolveS3Config(const S3Settings& settings, const Environment& environment)
{
    S3Config config;
    config.unsignedRequests = settings.unsignedRequests;
    config.listPageKeys = settings.listPageKeys;

    std::optional<std::string> profileGiven = NonEmpty(environment, "AWS_PROFILE");
    if (!profileGiven) profileGiven = NonEmpty(environment, "AWS_DEFAULT_PROFILE");
    const std::string profile = profileGiven.value_or("default");
    const std::string credentialsPath = HomeFile(environment, "AWS_SHARED_CREDENTIALS_FILE", "credentials");
    const std::string configPath = HomeFile(environment, "AWS_CONFIG_FILE", "config");
    std::optional<Sections> credentialsFile = ReadIni(credentialsPath);
    std::optional<Sections> configFile = ReadIni(configPath);
    // The config file names a profile "[profile dev]", its default "[default]".
    const std::map<std::string, std::string>* inCredentials = nullptr;
    // Both pointers refer into the optionals above, which must stay alive and unchanged for as
    // long as the pointers are used.
    const std::map<std::string, std::string>* inConfig = nullptr;
    if (credentialsFile) {
        if (auto found = credentialsFile->find(profile); found != credentialsFile->end()) inCredentials = &found->second;
    }
    if (configFile) {
        auto found = configFile->find(profile == "default" ? profile : "profile " + profile);
        // The default profile is also accepted under the header "[profile default]", but only when
        // there is no plain "[default]" section.
        if (found == configFile->end() && profile == "default") found = configFile->find("profile default");
        if (found != configFile->end()) inConfig = &found->second;
    }
    // An empty value counts as absent, so it cannot hide a source further down the order.
    auto configValue = [&](const std::string& key) -> std::optional<std::string> {
        if (inConfig == nullptr) return std::nullopt;
        auto found = inConfig->find(key);
        if (found == inConfig->end() || found->second.empty()) return std::nullopt;
        return found->second;
    };

    // The region: the flag, AWS_REGION, AWS_DEFAULT_REGION, the profile's, else us-east-1.
    std::optional<std::string> region = settings.region.empty() ? std::nullopt : std::optional(settings.region);
    if (!region) region = NonEmpty(environment, "AWS_REGION");
    if (!region) region = NonEmpty(environment, "AWS_DEFAULT_REGION");
    if (!region) region = configValue("region");
    config.region = region.value_or("us-east-1");
    // The region becomes part of the default endpoint's host name, so only lower-case letters,
    // digits and '-' are let through; a '/' or '.' would change which host is addressed.
    for (char c : config.region) {
        if (!(std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '-'))
            return UrlError("\"" + config.region + "\" is not a region name");
    }
    if (config.region.empty()) return UrlError("an empty region name");

    // The endpoint: the flag, AWS_ENDPOINT_URL_S3, AWS_ENDPOINT_URL, the profile's, else AWS's.
    std::pair<std::optional<std::string>, std::string> endpoints[] = {
        {settings.endpoint.empty() ? std::nullopt : std::optional(settings.endpoint), "given"},
        {NonEmpty(environment, "AWS_ENDPOINT_URL_S3"), "of AWS_ENDPOINT_URL_S3"},
        {NonEmpty(environment, "AWS_ENDPOINT_URL"), "of AWS_ENDPOINT_URL"},
        {configValue("s3.endpoint_url"), "of the profile's s3 endpoint_url"},
        {configValue("endpoint_url"), "of the profile's endpoint_url"},
    };
    // The first source that is present decides. If its value is malformed the call fails with an
    // error naming that source, and later sources are not tried.
    for (auto& [endpoint, from] : endpoints) {
        if (!endpoint) continue;
        Result<std::string> checked = Endpoint(*endpoint, from);
        if (!checked) return checked.error();
        config.endpoint = std::move(checked).value();
        config.customEndpoint = true;
        break;
    }
    if (!config.customEndpoint) config.endpoint = "https://s3." + config.region + ".amazonaws.com";

    S3Settings::Addressing addressing = settings.addressing;
    // The profile's style is consulted only when the settings leave the choice open. A value other
    // than "path" or "virtual" leaves it at Auto.
    if (addressing == S3Settings::Addressing::Auto) {
        std::optional<std::string> style = configValue("s3.addressing_style");
        if (style == "path") addressing = S3Settings::Addressing::Path;
        if (style == "virtual") addressing = S3Settings::Addressing::Virtual;
    }
    // Under Auto a custom endpoint gets path-style URLs, since a host such as localhost:9000 often
    // has no DNS name for each bucket. An explicit Virtual overrides this even for a custom
    // endpoint.
    config.pathStyle = addressing == S3Settings::Addressing::Path ||
                       (addressing == S3Settings::Addressing::Auto && config.customEndpoint);

    // Unsigned requests need no keys, so this returns before any are looked up and
    // missingCredentials is not set.
    if (config.unsignedRequests) return config;

    // The keys: the environment's pair, else the profile's in the credentials
    // file, else in the config file.
    std::optional<std::string> id = NonEmpty(environment, "AWS_ACCESS_KEY_ID");
    std::optional<std::string> secret = NonEmpty(environment, "AWS_SECRET_ACCESS_KEY");
    // One half in the environment is enough to stop the search: the profile is not consulted, so
    // an ID from one source is never paired with a secret from another.
    if (id || secret) {
        if (!id || !secret) {
            config.missingCredentials = Error{std::string(id ? "AWS_ACCESS_KEY_ID is set but AWS_SECRET_ACCESS_KEY is not"
                                                             : "AWS_SECRET_ACCESS_KEY is set but AWS_ACCESS_KEY_ID is not"),
                                              ErrorKind::kNoCredentials};
            return config;
        }
        config.credentials = {*id, *secret, NonEmpty(environment, "AWS_SESSION_TOKEN").value_or("")};
        if (config.credentials.token.empty())
            config.credentials.token = NonEmpty(environment, "AWS_SECURITY_TOKEN").value_or("");
        config.credentialsFrom = "the environment";
        return config;
    }
    std::pair<const std::map<std::string, std::string>*, const std::string*> profiles[] = {
        {inCredentials, &credentialsPath}, {inConfig, &configPath}};
    // The pair must come whole from one file. A file with neither half is passed over, while one
    // with a single half ends the search with an error, even if the next file has both.
    for (const auto& profileKeys : profiles) {
        const std::map<std::string, std::string>* keys = profileKeys.first;
        const std::string* path = profileKeys.second;
        if (keys == nullptr) continue;
        auto value = [&](const char* key) {
            auto found = keys->find(key);
            return found == keys->end() ? std::string() : found->second;
        };
        std::string keyId = value("aws_access_key_id"), keySecret = value("aws_secret_access_key");
        if (keyId.empty() && keySecret.empty()) continue;
        if (keyId.empty() || keySecret.empty()) {
            config.missingCredentials = Error{"the profile " + profile + " in " + *path + " has only half of its key pair",
                                              ErrorKind::kNoCredentials};
            return config;
        }
        config.credentials = {keyId, keySecret, value("aws_session_token")};
        config.credentialsFrom = "the profile " + profile + " in " + *path;
        return config;
    }
    std::string why = "no AWS credentials: neither AWS_ACCESS_KEY_ID with AWS_SECRET_ACCESS_KEY nor keys of the profile " +
                      profile + " in " + credentialsPath + " or " + configPath;
    // Explains the likeliest cause when the profile relies on a way of signing in that is not
    // supported here. Only the first match is added to the message.
    for (const char* other : {"role_arn", "sso_session", "sso_start_url", "credential_process", "web_identity_token_file"}) {
        if (configValue(other) || (inCredentials != nullptr && inCredentials->count(other) != 0)) {
            why += " (the profile's " + std::string(other) +
                   " is not read here: export its keys, e.g. with `aws configure export-credentials --format env`)";
            break;
        }
    }
    // Replaces the message when a profile was asked for by name but found in neither file; a
    // misspelt name is then the more useful thing to report.
    if (profileGiven && inCredentials == nullptr && inConfig == nullptr)
        why = "the profile " + profile + " (AWS_PROFILE) is in neither " + credentialsPath + " nor " + configPath;
    config.missingCredentials = Error{why + "; for a public bucket, read unsigned (--s3-no-sign)", ErrorKind::kNoCredentials};
    return config;
}

// Escapes every byte outside the unreserved set, one byte at a time, so a multi-byte UTF-8
// character becomes several escapes. With keepSlash "a b/c" gives "a%20b/c", without it
// "a%20b%2Fc".
std::string S3Encode(std::string_view text, bool keepSlash)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '_' || c == '.' || c == '~' || (keepSlash && c == '/')) {
            out += c;
        } else {
            out += HexByte(u);
        }
    }
    return out;
}

// The bucket is inserted unescaped, which relies on its name having passed the check in
// ParseS3Location.
std::string BucketUrl(const S3Config& config, const std::string& bucket)
{
    // A name with a dot, a capital or '_' goes into the path even under Virtual addressing: a
    // wildcard certificate covers a single label, so "my.takes" in front of the host would not
    // match it.
    if (config.pathStyle || !IsHostLabel(bucket)) return config.endpoint + "/" + bucket;
    size_t hostAt = config.endpoint.find("://") + 3;
    return config.endpoint.substr(0, hostAt) + bucket + "." + config.endpoint.substr(hostAt);
}

// Slashes in the key stay as they are, so they remain path separators in the URL.
std::string ObjectUrl(const S3Config& config, const S3Location& location)
{
    return BucketUrl(config, location.bucket) + "/" + S3Encode(location.key, true);
}

std::string ListUrl(const S3Config& config, const std::string& bucket, std::string_view prefix,
                    std::string_view continuationToken)
{
    // Signature V4 signs the query sorted by name, each part encoded: so it
    // is written here, and libcurl sends it as it is.
    std::string url = BucketUrl(config, bucket) + "/?";
    // The token goes first because "continuation-token" sorts before "list-type", "max-keys" and
    // "prefix"; a new parameter must be put at its sorted place. The first page has no token and
    // leaves the parameter out, while an empty prefix is still written as "prefix=". Slashes are
    // escaped here, unlike in an object's path, so the prefix "a/b" becomes "a%2Fb".
    if (!continuationToken.empty()) url += "continuation-token=" + S3Encode(continuationToken, false) + "&";
    url += "list-type=2&max-keys=" + std::to_string(config.listPageKeys) + "&prefix=" + S3Encode(prefix, false);
    return url;
}

} // namespace riffmeta::host
