// s3:// without a store: the strict XML reader, locations, the URLs and
// their encoding as Signature V4 signs them, the refusals' kinds, and the
// AWS CLI's order of finding credentials and settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "s3_config.h"
#include "s3_source.h"
#include "s3_xml.h"

namespace riffmeta::host {
namespace {

// One well-formed listing page is parsed and read field by field, then a table of malformed texts
// must each fail with kProtocol, so a caller can tell a garbled answer from a refusal by the
// store.
TEST(S3Xml, ReadsWhatAStoreSendsAndRefusesTheRest)
{
    // The first key mixes a named entity with a decimal and a hexadecimal reference: &#233; has to
    // come out as the UTF-8 bytes C3 A9, and &#x1F600; as F0 9F 98 80. The second key is CDATA,
    // whose angle brackets are text and not markup.
    Result<XmlElement> page = ParseXml(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<ListBucketResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><Name>b</Name>"
        "<Contents><Key>a &amp; b/&#233;&#x1F600;.wav</Key></Contents><Contents><Key><![CDATA[<x>]]></Key></Contents>"
        "<IsTruncated>true</IsTruncated><NextContinuationToken>t+/=</NextContinuationToken><Empty/></ListBucketResult>");
    ASSERT_TRUE(page) << page.reason();
    EXPECT_EQ(page.value().name, "ListBucketResult");
    // Name, two Contents, IsTruncated, NextContinuationToken and Empty make six. An assertion,
    // since the lines below index the children: Name is at 0, so the two Contents are at 1 and 2.
    ASSERT_EQ(page.value().children.size(), 6u);
    EXPECT_EQ(page.value().children[1].ChildText("Key"), "a & b/\xC3\xA9\xF0\x9F\x98\x80.wav");
    EXPECT_EQ(page.value().children[2].ChildText("Key"), "<x>");
    EXPECT_EQ(page.value().ChildText("NextContinuationToken"), "t+/=");
    EXPECT_EQ(page.value().ChildText("Empty"), "");
    // An element that is present but empty gives an empty string, and one that is not there gives
    // nullopt, so the two cases stay distinct.
    EXPECT_EQ(page.value().ChildText("Absent"), std::nullopt);

    // Among these are unclosed and crossed tags, an unknown entity, references to characters XML
    // does not allow (0 and the surrogate D800), content after the root, a DOCTYPE, unquoted or
    // unseparated attributes, a bare < in text and an entity without its semicolon.
    for (const char* bad : {"", "text", "<a>", "<a></b>", "<a><b></a></b>", "<a>&bogus;</a>", "<a>&#0;</a>",
                            "<a>&#xD800;</a>", "<a>x</a>trailing", "<a></a><b></b>", "<!DOCTYPE a><a/>",
                            "<a x=1/>", "<a x=\"1\"y=\"2\"/>", "<a>1 < 2</a>", "<?xml version=\"1.0\"",
                            "<a><?pi?></a>", "<a>&amp</a>"}) {
        Result<XmlElement> parsed = ParseXml(bad);
        EXPECT_FALSE(parsed) << bad;
        // EXPECT_FALSE lets the loop go on after a mismatch, so the error is read only when there
        // is one.
        if (!parsed) {
            EXPECT_EQ(parsed.error().kind, ErrorKind::kProtocol) << bad;
        }
    }
    // Deep nesting has to end in a refusal like the rest, not in a crash of the parser.
    std::string deep;
    for (int i = 0; i < 100; ++i) deep += "<a>";
    EXPECT_FALSE(ParseXml(deep));
}

TEST(S3Locations, BucketsKeysAndUrls)
{
    // The bucket, key and prefix columns count only in rows where ok is true; a refused row is
    // checked for its error kind alone.
    struct Case {
        std::string_view location;
        bool ok;
        std::string_view bucket, key;
        bool prefix;
    } cases[] = {
        {"s3://media/a/b.wav", true, "media", "a/b.wav", false},
        {"S3://media/a/", true, "media", "a/", true},
        {"s3://media", true, "media", "", true},
        {"s3://media/", true, "media", "", true},
        {"s3://my.bucket/x%20y", true, "my.bucket", "x%20y", false}, // the key as written
        {"s3:///x.wav", false, "", "", false},
        {"s3://ab/x", false, "", "", false},      // too short a name
        {"s3://-ab/x", false, "", "", false},
        {"s3://a b c/x", false, "", "", false},
        {"s3://bucket/line\nbreak", false, "", "", false},
    };
    for (const Case& c : cases) {
        Result<S3Location> parsed = ParseS3Location(c.location);
        // Has to stop the test on a mismatch: the code after it reads error() or value() according
        // to what the table expects, not what was returned.
        ASSERT_EQ(parsed.ok(), c.ok) << c.location;
        if (!c.ok) {
            EXPECT_EQ(parsed.error().kind, ErrorKind::kUrl);
            continue;
        }
        EXPECT_EQ(parsed.value().bucket, c.bucket);
        EXPECT_EQ(parsed.value().key, c.key);
        // A location is a prefix when its key is empty or ends in a slash: "a/" is one, "a/b.wav"
        // is not.
        EXPECT_EQ(parsed.value().IsPrefix(), c.prefix) << c.location;
    }

    // With true the slash stays, as between the parts of a path; with false it becomes %2F, as a
    // query value needs. A space is %20 and not +, a literal + is %2B, and é is encoded byte by
    // byte as %C3%A9.
    EXPECT_EQ(S3Encode("a b/c+d=e&é~_-.", true), "a%20b/c%2Bd%3De%26%C3%A9~_-.");
    EXPECT_EQ(S3Encode("a/b", false), "a%2Fb");

    S3Config aws;
    aws.endpoint = "https://s3.eu-west-3.amazonaws.com";
    aws.region = "eu-west-3";
    // Copied before the changes below, so aws keeps its default addressing, and both styles can be
    // compared on the same bucket.
    S3Config custom = aws;
    custom.endpoint = "http://127.0.0.1:9000";
    custom.pathStyle = true;
    EXPECT_EQ(ObjectUrl(aws, {"media", "a b.wav"}), "https://media.s3.eu-west-3.amazonaws.com/a%20b.wav");
    // The dotted bucket goes into the path although aws does not ask for path style; "media" just
    // above went in front of the host.
    EXPECT_EQ(ObjectUrl(aws, {"my.bucket", "k"}), "https://s3.eu-west-3.amazonaws.com/my.bucket/k"); // no host name
    EXPECT_EQ(ObjectUrl(custom, {"media", "a/b.wav"}), "http://127.0.0.1:9000/media/a/b.wav");
    // A small page size that shows up as max-keys=7 in both listing URLs below.
    custom.listPageKeys = 7;
    // The query in the order Signature V4 signs it, every part encoded.
    EXPECT_EQ(ListUrl(custom, "media", "a b/", "x+y/="),
              "http://127.0.0.1:9000/media/?continuation-token=x%2By%2F%3D&list-type=2&max-keys=7&prefix=a%20b%2F");
    // Without a token the continuation-token parameter is left out altogether, while prefix stays
    // in the query with no value.
    EXPECT_EQ(ListUrl(custom, "media", "", ""), "http://127.0.0.1:9000/media/?list-type=2&max-keys=7&prefix=");
}

// S3Refusal reads the code from the XML body and picks the error kind from it; when the body gives
// it nothing to go by, the fallback's kind is kept.
TEST(S3Refusals, EachCodeTakesTheKindOfItsRemedy)
{
    S3Config config;
    config.region = "us-east-1";
    config.credentialsFrom = "the environment";
    // Its kind, kPermission, belongs to no recognised code in the table, so a row that expects it
    // shows that the fallback was used.
    const Error fallback{"HTTP status 403 (permission denied)", ErrorKind::kPermission};
    // Builds the store's error document around a code; `more` adds elements after the message,
    // such as the Region that turns AuthorizationHeaderMalformed from a refused signature into a
    // wrong region.
    auto document = [](std::string code, std::string more = {}) {
        return "<?xml version=\"1.0\"?><Error><Code>" + code + "</Code><Message>words</Message>" + more + "</Error>";
    };
    struct Case {
        std::string body;
        ErrorKind kind;
    } cases[] = {
        {document("NoSuchKey"), ErrorKind::kNotFound},
        {document("NoSuchBucket"), ErrorKind::kNoBucket},
        {document("AccessDenied"), ErrorKind::kAccessDenied},
        {document("SignatureDoesNotMatch"), ErrorKind::kSignatureRefused},
        {document("InvalidAccessKeyId"), ErrorKind::kSignatureRefused},
        {document("InvalidToken"), ErrorKind::kSignatureRefused},
        {document("RequestTimeTooSkewed"), ErrorKind::kSignatureRefused},
        {document("ExpiredToken"), ErrorKind::kCredentialsExpired},
        {document("PermanentRedirect"), ErrorKind::kWrongRegion},
        {document("AuthorizationHeaderMalformed", "<Region>eu-west-1</Region>"), ErrorKind::kWrongRegion},
        {document("AuthorizationHeaderMalformed"), ErrorKind::kSignatureRefused},
        {document("SlowDown"), ErrorKind::kPermission},   // not one of these: the client's kind stands
        {"<html>not the store's</html>", ErrorKind::kPermission},
        {"<Error><Code>NoSuchKey", ErrorKind::kPermission}, // cut short: not trusted
        {"", ErrorKind::kPermission},
    };
    for (const Case& c : cases) {
        // The status is 403 in every row, even for NoSuchKey, so a difference in kind can come
        // only from the body.
        Error refused = S3Refusal(403, c.body, fallback, config, "media");
        EXPECT_EQ(refused.kind, c.kind) << c.body;
        // For a recognised code the store's own message, "words" here, has to be carried into the
        // reason. Rows that keep the fallback's kind are not checked for it.
        if (c.kind != ErrorKind::kPermission) {
            EXPECT_NE(refused.reason.find("words"), std::string::npos) << c.body;
        }
    }
    // The reason has to name both regions: the one from the store's document and the one
    // configured above.
    EXPECT_NE(S3Refusal(301, document("AuthorizationHeaderMalformed", "<Region>eu-west-1</Region>"), fallback, config,
                        "media")
                  .reason.find("the region eu-west-1, not us-east-1"),
              std::string::npos);
}

S3Settings Given(std::string endpoint, std::string region = {},
                 S3Settings::Addressing addressing = S3Settings::Addressing::Auto, bool unsignedRequests = false)
{
    S3Settings settings;
    settings.endpoint = std::move(endpoint);
    settings.region = std::move(region);
    settings.addressing = addressing;
    settings.unsignedRequests = unsignedRequests;
    return settings;
}

// Runs ResolveS3Config on a scratch home folder and a map in place of the process environment, so
// the credentials and AWS variables of whoever runs the tests cannot change the outcome.
class S3Discovery : public ::testing::Test {
protected:
    // Also called by the tests themselves between rows, so it must be repeatable: the folder may
    // exist already, the files are overwritten and the environment is replaced as a whole.
    void SetUp() override
    {
        // The process id keeps test programs that run at the same time out of each other's folder.
        folder_ = std::filesystem::temp_directory_path() / ("riffmeta-s3-config-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_ / ".aws");
        // The dev profile has CRLF line ends and no spaces around the equals signs, so a carriage
        // return left on a value would break the comparison with "s2". The half profile has a key
        // id and no secret.
        Write(".aws/credentials", "[default]\naws_access_key_id = AKIDDEFAULT\naws_secret_access_key = s1\n\n"
                                  "[dev]\r\naws_access_key_id=AKIDDEV\r\naws_secret_access_key=s2\r\naws_session_token=t2\r\n"
                                  "[half]\naws_access_key_id = AKIDHALF\n");
        // Here sections other than default carry the word "profile", unlike in the credentials
        // file. The indented lines under "s3 =" are nested settings of dev, and the keys profile
        // has a key pair but no region.
        Write(".aws/config", "[default]\nregion = eu-north-1\n[profile dev]\nregion = ap-south-1\n"
                             "s3 =\n  addressing_style = path\n  endpoint_url = http://127.0.0.1:9000\n"
                             "[profile sso]\nsso_session = corp\n[profile keys]\naws_access_key_id = AKIDCFG\n"
                             "aws_secret_access_key = s3\n");
        environment_ = {{"HOME", folder_.string()}};
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    void Write(const char* name, const std::string& text) { std::ofstream(folder_ / name) << text; }

    // What is passed in `more` is added to environment_ and stays there for later calls; a name
    // already set, such as HOME, is replaced.
    Result<S3Config> Resolve(std::map<std::string, std::string> more, const S3Settings& settings = {})
    {
        for (auto& [name, value] : more) environment_[name] = value;
        // An unset variable is reported as nullopt, which is not the same as one set to an empty
        // value.
        return ResolveS3Config(settings, [this](const char* name) -> std::optional<std::string> {
            auto found = environment_.find(name);
            if (found == environment_.end()) return std::nullopt;
            return found->second;
        });
    }

    std::filesystem::path folder_;
    std::map<std::string, std::string> environment_;
};

TEST_F(S3Discovery, TheAwsCliOrder)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> environment;
        S3Settings settings;
        std::string keyId, secret, token, region, endpoint;
        bool pathStyle;
    } cases[] = {
        {"the default profile", {}, {}, "AKIDDEFAULT", "s1", "", "eu-north-1", "https://s3.eu-north-1.amazonaws.com",
         false},
        {"AWS_PROFILE, its nested s3 block", {{"AWS_PROFILE", "dev"}}, {}, "AKIDDEV", "s2", "t2", "ap-south-1",
         "http://127.0.0.1:9000", true},
        {"the environment's keys first",
         {{"AWS_PROFILE", "dev"}, {"AWS_ACCESS_KEY_ID", "AKIDENV"}, {"AWS_SECRET_ACCESS_KEY", "s0"},
          {"AWS_SESSION_TOKEN", "t0"}},
         {}, "AKIDENV", "s0", "t0", "ap-south-1", "http://127.0.0.1:9000", true},
        {"AWS_REGION before AWS_DEFAULT_REGION before the profile",
         {{"AWS_REGION", "us-west-2"}, {"AWS_DEFAULT_REGION", "us-east-2"}}, {}, "AKIDDEFAULT", "s1", "",
         "us-west-2", "https://s3.us-west-2.amazonaws.com", false},
        {"AWS_DEFAULT_REGION", {{"AWS_DEFAULT_REGION", "us-east-2"}}, {}, "AKIDDEFAULT", "s1", "", "us-east-2",
         "https://s3.us-east-2.amazonaws.com", false},
        {"the flags first", {{"AWS_REGION", "us-west-2"}, {"AWS_ENDPOINT_URL", "http://e:1"}},
         Given("https://store.example/", "r-1", S3Settings::Addressing::Virtual),
         "AKIDDEFAULT", "s1", "", "r-1", "https://store.example", false},
        {"AWS_ENDPOINT_URL_S3 before AWS_ENDPOINT_URL",
         {{"AWS_ENDPOINT_URL", "http://e:1"}, {"AWS_ENDPOINT_URL_S3", "http://s3e:2"}}, {}, "AKIDDEFAULT", "s1",
         "", "eu-north-1", "http://s3e:2", true},
        {"keys in the config file", {{"AWS_PROFILE", "keys"}}, {}, "AKIDCFG", "s3", "", "us-east-1",
         "https://s3.us-east-1.amazonaws.com", false},
        {"other files", {{"AWS_SHARED_CREDENTIALS_FILE", "/nonexistent"}, {"AWS_CONFIG_FILE", "/nonexistent"},
                         {"AWS_ACCESS_KEY_ID", "A"}, {"AWS_SECRET_ACCESS_KEY", "B"}},
         {}, "A", "B", "", "us-east-1", "https://s3.us-east-1.amazonaws.com", false},
    };
    for (const Case& c : cases) {
        // Clears the variables of the row before. Without it AWS_PROFILE=dev would still be set in
        // the AWS_REGION row, which expects the default profile's keys.
        SetUp();
        Result<S3Config> config = Resolve(c.environment, c.settings);
        ASSERT_TRUE(config) << c.name << ": " << config.reason();
        const S3Config& got = config.value();
        // The streamed text is evaluated only when the check fails, which is just when
        // missingCredentials holds an error to read.
        EXPECT_FALSE(got.missingCredentials) << c.name << ": " << got.missingCredentials->reason;
        EXPECT_EQ(got.credentials.keyId, c.keyId) << c.name;
        EXPECT_EQ(got.credentials.secret, c.secret) << c.name;
        EXPECT_EQ(got.credentials.token, c.token) << c.name;
        EXPECT_EQ(got.region, c.region) << c.name;
        EXPECT_EQ(got.endpoint, c.endpoint) << c.name;
        EXPECT_EQ(got.pathStyle, c.pathStyle) << c.name;
    }
}

// Missing credentials do not fail the resolution: the Result is good and carries the error in
// missingCredentials, with a reason that says what was tried.
TEST_F(S3Discovery, MissingCredentialsSayWhereTheyWereLookedFor)
{
    // The row with only AWS_ACCESS_KEY_ID shows that half a pair in the environment is reported,
    // not skipped in favour of the default profile, which has a full pair.
    struct Case {
        std::map<std::string, std::string> environment;
        std::string words;
    } cases[] = {
        {{{"AWS_PROFILE", "nobody"}}, "the profile nobody (AWS_PROFILE) is in neither"},
        {{{"AWS_PROFILE", "half"}}, "has only half of its key pair"},
        {{{"AWS_PROFILE", "sso"}}, "sso_session is not read here"},
        {{{"AWS_ACCESS_KEY_ID", "A"}}, "AWS_SECRET_ACCESS_KEY is not"},
        {{{"HOME", "/nonexistent"}}, "no AWS credentials"},
    };
    for (const Case& c : cases) {
        SetUp();
        Result<S3Config> config = Resolve(c.environment);
        ASSERT_TRUE(config) << config.reason();
        ASSERT_TRUE(config.value().missingCredentials) << c.words;
        EXPECT_EQ(config.value().missingCredentials->kind, ErrorKind::kNoCredentials);
        EXPECT_NE(config.value().missingCredentials->reason.find(c.words), std::string::npos)
            << config.value().missingCredentials->reason;
        // "s1" is the secret of the default profile in the scratch credentials file.
        EXPECT_EQ(config.value().missingCredentials->reason.find("s1"), std::string::npos); // no secret shown
    }
    // Unsigned: none looked for.
    SetUp();
    EXPECT_FALSE(Resolve({{"HOME", "/nonexistent"}}, Given("", "", S3Settings::Addressing::Auto, true)).value().missingCredentials);
    // Settings that cannot be used.
    for (const char* endpoint : {"ftp://h", "http://", "http://u:p@h", "h:9000"}) {
        // Unlike missing credentials, an unusable endpoint fails the Result itself. The four are a
        // scheme other than http or https, no host, a user and password in the URL, and no scheme.
        Result<S3Config> refused = Resolve({}, Given(endpoint));
        ASSERT_FALSE(refused) << endpoint;
        EXPECT_EQ(refused.error().kind, ErrorKind::kUrl) << endpoint;
    }
    EXPECT_FALSE(Resolve({{"AWS_REGION", "Bad Region"}}));
}

} // namespace
} // namespace riffmeta::host
