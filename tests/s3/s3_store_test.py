#!/usr/bin/python3
"""The tool over s3:// against a real S3 store on 127.0.0.1 (s3rver behind
the verifying front that checks every signature with botocore): keys and
prefixes, a bucket of thousands of objects listed in small pages, and each
refusal a store makes, with its kind and nothing lost of the objects read.

Usage: s3_store_test.py BUILD_DIR (the tool is BUILD_DIR/bin/riffmeta).
Exits 77 (skipped) when s3rver is not installed in BUILD_DIR."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import s3_servers  # noqa: E402
from s3_servers import KEY_ID, SECRET, TEMP_KEY_ID, TEMP_SECRET, TOKEN, EXPIRED_TOKEN, LIMITED_KEY_ID, LIMITED_SECRET

BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None
TOOL = os.path.join(BUILD or "", "bin", "riffmeta")

# The big prefix: 10 x 30 folders of 10 objects, every 50th not RIFF.
BIG = {"media/big/p%d/q%02d/f%d.%s" % (p, q, f, "txt" if (p * 300 + q * 10 + f) % 50 == 7 else "wav"):
       None for p in range(10) for q in range(30) for f in range(10)}


def big_objects():
    return {name: (b"not a sound: " + name.encode()) if name.endswith(".txt") else s3_servers.wave(name)
            for name in BIG}


class Store(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="riffmeta-s3-test-")
        cls.replacement = os.path.join(cls.work, "replacement.wav")
        with open(cls.replacement, "wb") as file:
            file.write(s3_servers.wave("Replacement", 100000))
        same_length = os.path.join(cls.work, "same-length.wav")  # only its ETag tells it from the original
        with open(same_length, "wb") as file:
            file.write(s3_servers.wave("Replaced", 200000))
        cls.store = s3_servers.Store(BUILD, ["media", "public", "slow"], {
            "replace_after_get": ["media/replaced-while-read.wav"],
            "replace_on_list": ["media/listed/b.wav"],
            "replace_files": {"media/replaced-while-read.wav": same_length,
                              "media/listed/b.wav": cls.replacement}})
        objects = big_objects()
        objects.update({
            "media/one.wav": s3_servers.wave("One"),
            "media/odd key +=&?%20é.wav": s3_servers.wave("Odd"),
            "media/late-info.wav": s3_servers.wave("Late", 200000),
            "media/replaced-while-read.wav": s3_servers.wave("Original", 200000),
            "media/listed/a.wav": s3_servers.wave("A"),
            "media/listed/b.wav": s3_servers.wave("Original"),
            "media/listed/c.wav": s3_servers.wave("C"),
            "media/folder/": b"",
            "public/open.wav": s3_servers.wave("Open"),
        })
        cls.store.put_many(objects)

    @classmethod
    def tearDownClass(cls):
        cls.store.stop()

    def run_tool(self, *args, env=None, stdin=None):
        run = subprocess.run([TOOL, "--jsonl", *args], env=env or self.store.environment(), input=stdin,
                             capture_output=True, text=True, timeout=120)
        self.assertIn(run.returncode, (0, 1, 2), run.stderr)
        return run.returncode, [json.loads(line) for line in run.stdout.splitlines()], run.stderr

    def test_a_prefix_of_thousands_is_listed_in_pages_and_walked(self):
        before = len(self.store.front_requests())
        status, results, stderr = self.run_tool("-j", "16", "--s3-page-keys", "97", "-v", "s3://media/big/")
        self.assertEqual(status, 0, stderr)
        waves = sorted(n for n in BIG if n.endswith(".wav"))
        self.assertEqual(sorted(r["path"] for r in results), ["s3://" + n for n in waves])
        for result in results:
            self.assertTrue(result["ok"], result)
            title = [p["value"] for p in result["properties"] if p["name"] == "title"]
            self.assertEqual(title, [result["path"][len("s3://"):]])
        skipped = [n for n in BIG if n.endswith(".txt")]
        self.assertEqual(stderr.count("skipped: not a RIFF file"), len(skipped))
        requests = self.store.front_requests()[before:]
        pages = [r for r in requests if "list-type=2" in r[1]]
        self.assertEqual(len(pages), -(-len(BIG) // 97))  # every page once, continuation tokens followed
        self.assertTrue(all(r[2] == (200 if r in pages else 206) for r in requests))
        self.assertEqual(len(requests) - len(pages), len(BIG))  # one request per small object

    def test_keys_prefixes_and_lists_of_them(self):
        listing = "s3://media/one.wav\ns3://media/odd key +=&?%20é.wav\ns3://media/late-info.wav\ns3://media/listed\n"
        status, results, stderr = self.run_tool("--files-from", "-", "s3://media/folder/", stdin=listing)
        self.assertEqual(status, 0, stderr)
        titles = {r["path"]: [p["value"] for p in r["properties"] if p["name"] == "title"] for r in results}
        self.assertEqual(titles, {
            "s3://media/one.wav": ["One"],
            "s3://media/odd key +=&?%20é.wav": ["Odd"],  # the key as written, signed as S3 encodes it
            "s3://media/late-info.wav": ["Late"],          # INFO after 200 KB: a second range request
            "s3://media/listed/a.wav": ["A"],              # "listed" without its '/': a folder by its objects
            "s3://media/listed/b.wav": ["Replacement"],    # replaced before it was read: read whole, as it is now
            "s3://media/listed/c.wav": ["C"],
        })

    def test_each_refusal_has_its_kind_and_loses_nothing(self):
        env = self.store.environment
        cases = [  # (name, environment, extra arguments, location, kind, words in the error)
            ("wrong secret", env(secret="not-the-secret"), [], "s3://media/one.wav", "signature_refused",
             "SignatureDoesNotMatch"),
            ("wrong secret, listing", env(secret="not-the-secret"), [], "s3://media/listed/", "signature_refused",
             "cannot list"),
            ("unknown key id", env(key_id="AKIDNOBODY"), [], "s3://media/one.wav", "signature_refused",
             "InvalidAccessKeyId"),
            ("expired token", env(TEMP_KEY_ID, TEMP_SECRET, EXPIRED_TOKEN), [], "s3://media/one.wav",
             "credentials_expired", "ExpiredToken"),
            ("missing token", env(TEMP_KEY_ID, TEMP_SECRET), [], "s3://media/one.wav", "signature_refused",
             "AWS_SESSION_TOKEN"),
            ("wrong token", env(TEMP_KEY_ID, TEMP_SECRET, "forged"), [], "s3://media/one.wav", "signature_refused",
             "InvalidToken"),
            ("no credentials", env(None, None), [], "s3://media/one.wav", "no_credentials", "--s3-no-sign"),
            ("half a key pair", env(KEY_ID, None), [], "s3://media/one.wav", "no_credentials",
             "AWS_SECRET_ACCESS_KEY is not"),
            ("missing bucket", env(), [], "s3://no-such-bucket/x.wav", "no_bucket", "no-such-bucket"),
            ("missing bucket, listing", env(), [], "s3://no-such-bucket/", "no_bucket", "cannot list"),
            ("missing key", env(), [], "s3://media/absent.wav", "not_found", "NoSuchKey"),
            ("access denied", env(LIMITED_KEY_ID, LIMITED_SECRET), [], "s3://media/one.wav", "access_denied",
             "AccessDenied"),
            ("wrong region", env(AWS_REGION="us-west-1"), [], "s3://media/one.wav", "wrong_region",
             "eu-west-3"),
            ("unsigned, private bucket", env(None, None), ["--s3-no-sign"], "s3://media/one.wav",
             "access_denied", "not public"),
            ("replaced while read", env(), [], "s3://media/replaced-while-read.wav", "changed", "ETag"),
        ]
        for name, environment, extra, location, kind, words in cases:
            with self.subTest(name):
                status, results, stderr = self.run_tool(*extra, location, "s3://public/open.wav",
                                                        env=dict(environment, AWS_ENDPOINT_URL=self.store.endpoint))
                self.assertEqual(status, 1, stderr)
                failed = results[0]
                self.assertEqual((failed["path"], failed["ok"], failed["error_kind"]), (location, False, kind))
                self.assertIn(words, failed["error"])
                self.assertIn(location + ": ", stderr)
                # The public object beside it is read (unsigned only with --s3-no-sign; else signed, and the
                # front lets a signed request into a public bucket as S3 does).
                if kind in ("changed",):
                    # What was read before the replacement stands: the head's properties.
                    names = [p["name"] for p in failed["properties"]]
                    self.assertLessEqual({"container", "channels", "sample_rate"}, set(names), names)
                opened = results[-1]
                if "--s3-no-sign" in extra or kind not in ("signature_refused", "credentials_expired",
                                                           "no_credentials", "wrong_region"):
                    self.assertTrue(opened["ok"], opened)
                for secret in (SECRET, TEMP_SECRET, TOKEN, EXPIRED_TOKEN, LIMITED_SECRET, "not-the-secret"):
                    self.assertNotIn(secret, stderr + json.dumps(results))

    def test_an_unsigned_read_of_a_public_object(self):
        status, results, stderr = self.run_tool("--s3-no-sign", "s3://public/open.wav",
                                                env=self.store.environment(None, None))
        self.assertEqual(status, 0, stderr)
        self.assertEqual([p["value"] for p in results[0]["properties"] if p["name"] == "title"], ["Open"])
        unsigned = [r for r in self.store.front_requests() if r[1] == "/public/open.wav"]
        self.assertTrue(unsigned and all(r[2] == 206 for r in unsigned))

    def test_credentials_and_settings_are_found_as_the_aws_cli_finds_them(self):
        credentials = os.path.join(self.work, "credentials")
        config = os.path.join(self.work, "config")
        with open(credentials, "w") as file:
            file.write("[default]\naws_access_key_id = wrong\naws_secret_access_key = wrong\n\n"
                       "[dev]\naws_access_key_id = %s\naws_secret_access_key = %s\n" % (KEY_ID, SECRET))
        with open(config, "w") as file:
            file.write("[default]\nregion = us-east-1\n\n[profile dev]\nregion = %s\nendpoint_url = %s\n"
                       "[profile temp]\nregion = %s\naws_access_key_id = %s\naws_secret_access_key = %s\n"
                       "aws_session_token = %s\n" % (s3_servers.REGION, self.store.endpoint, s3_servers.REGION,
                                                     TEMP_KEY_ID, TEMP_SECRET, TOKEN))
        base = self.store.environment(None, None, AWS_SHARED_CREDENTIALS_FILE=credentials, AWS_CONFIG_FILE=config)
        del base["AWS_REGION"], base["AWS_ENDPOINT_URL"]
        endpoint_flag = ["--s3-endpoint", self.store.endpoint]
        cases = [  # (name, environment changes, arguments, kind or None for read)
            ("profile from credentials, region and endpoint from config", {"AWS_PROFILE": "dev"}, [], None),
            ("session token in the config file's profile", {"AWS_PROFILE": "temp"}, endpoint_flag, None),
            ("the environment's keys before the profile's", {"AWS_PROFILE": "dev", "AWS_ACCESS_KEY_ID": KEY_ID,
                                                             "AWS_SECRET_ACCESS_KEY": "not-the-secret"}, [],
             "signature_refused"),
            ("the default profile (its keys are not the store's)", {}, endpoint_flag, "signature_refused"),
            ("AWS_REGION before the profile's", {"AWS_PROFILE": "dev", "AWS_REGION": "us-west-2"}, [],
             "wrong_region"),
            ("--s3-region before AWS_REGION", {"AWS_PROFILE": "dev", "AWS_REGION": "us-west-2"},
             ["--s3-region", s3_servers.REGION], None),
            ("--s3-endpoint before AWS_ENDPOINT_URL", {"AWS_PROFILE": "dev", "AWS_ENDPOINT_URL": "http://127.0.0.1:1"},
             endpoint_flag, None),
            ("a profile that is nowhere", {"AWS_PROFILE": "nobody"}, endpoint_flag, "no_credentials"),
        ]
        for name, changes, args, kind in cases:
            with self.subTest(name):
                status, results, stderr = self.run_tool(*args, "s3://media/one.wav", env=dict(base, **changes))
                self.assertEqual(results[0]["error_kind"], kind, stderr)
                self.assertEqual(status, 0 if kind is None else 1)
                self.assertNotIn(SECRET, stderr + json.dumps(results))

    def test_secrets_are_never_shown(self):
        # Every form, the trace, the error lines, the summary: no secret, no token.
        env = self.store.environment(TEMP_KEY_ID, TEMP_SECRET, TOKEN)
        for form in ("--json", "--jsonl", "--csv", "--trace", "-v"):
            run = subprocess.run([TOOL, form, "-v", "--summary", "s3://media/one.wav", "s3://media/absent.wav",
                                  "s3://media/listed/"], env=env, capture_output=True, text=True, timeout=60)
            self.assertEqual(run.returncode, 1, run.stderr)
            self.assertIn("one.wav", run.stdout)
            for secret in (TEMP_SECRET, TOKEN):
                self.assertNotIn(secret, run.stdout + run.stderr, form)
        helped = subprocess.run([TOOL, "--help"], env=env, capture_output=True, text=True, timeout=60)
        self.assertNotIn(TOKEN, helped.stdout)
        self.assertNotIn("secret-access-key", helped.stdout)  # no flag takes a secret

    def test_settings_that_cannot_work_are_usage_errors(self):
        for args in (["--s3-endpoint", "ftp://127.0.0.1"], ["--s3-endpoint", "http://user:pw@127.0.0.1"],
                     ["--s3-region", "Not A Region"], ["--s3-page-keys", "0"], ["--s3-page-keys", "1001"]):
            with self.subTest(args):
                run = subprocess.run([TOOL, *args, "s3://media/one.wav"], env=self.store.environment(),
                                     capture_output=True, text=True, timeout=60)
                self.assertEqual(run.returncode, 2, run.stderr)
                self.assertNotIn("user:pw", run.stderr.replace("user:***", ""))


class StoppedMidListing(unittest.TestCase):
    """The store goes away after two pages: those pages' objects are read,
    then the listing fails once, in the prefix's name."""

    def test_the_objects_listed_before_stay_read(self):
        store = s3_servers.Store(BUILD, ["media"], {"stop_after_lists": 2})
        try:
            store.put_many({"media/p/%02d.wav" % i: s3_servers.wave("T%02d" % i) for i in range(50)})
            run = subprocess.run([TOOL, "--jsonl", "-j", "1", "--s3-page-keys", "10", "--timeout", "2",
                                  "s3://media/p/"], env=store.environment(), capture_output=True, text=True,
                                 timeout=120)
            self.assertEqual(run.returncode, 1, run.stderr)
            results = [json.loads(line) for line in run.stdout.splitlines()]
            self.assertEqual([r["path"] for r in results[:-1]], ["s3://media/p/%02d.wav" % i for i in range(20)])
            self.assertTrue(all(r["ok"] for r in results[:-1]))
            last = results[-1]
            self.assertEqual((last["path"], last["ok"], last["error_kind"]), ("s3://media/p/", False, "io"))
            self.assertIn("the listing stopped after 2 pages (20 objects)", last["error"])
        finally:
            store.stop()


if __name__ == "__main__":
    if BUILD is None:
        sys.exit("usage: s3_store_test.py BUILD_DIR")
    if not os.path.exists(s3_servers.s3rver_script(BUILD)):
        print("s3rver is not installed in %s (tests/s3/install_s3rver.sh): skipped" % BUILD)
        sys.exit(77)
    unittest.main(argv=[sys.argv[0], "-v"])
