// The host's command line: what good ones set, and the message of each bad one.
#include "host/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::HostOptions;

// Feeds command lines to the host's option parser and compares either the resulting options or the
// exact error text. The helper adds a program name and fixed default paths, so the results don't
// depend on where the tests run. Good lines are flattened into one string by summary, and bad ones
// are matched by message. The last test looks at the real default locations and at the usage text
// built from them.
host::OptionsParse parse(const std::vector<std::string> &words) {
    std::vector<const char *> argv = {"rt_host"};
    for (const std::string &w : words) {
        // The pointers borrow from the caller's words, which must stay alive and unchanged until
        // the parser returns.
        argv.push_back(w.c_str());
    }
    host::OptionDefaults defaults;
    defaults.package = "here/sample.zip";
    defaults.module = "here/module.so";
    defaults.output = "out";
    return host::parse_options(static_cast<int>(argv.size()), argv.data(), defaults);
}

std::string summary(const HostOptions &o) {
    // Joins the fields with bars in a fixed order: package, script, module, output, frame
    // interval, tick limit, sheet frames, check, help. An unset field leaves its place empty, so a
    // new option means changing each expected string below.
    return o.package + "|" + o.script + "|" + o.module + "|" + o.output + "|" + std::to_string(o.frame_interval) + "|" +
           std::to_string(o.tick_limit) + "|" + std::to_string(o.sheet_frames) + "|" + (o.check_script ? "check" : "") +
           "|" + (o.help ? "help" : "");
}

TEST(Options, GoodCommandLinesSetWhatTheyName) {
    struct Case {
        std::vector<std::string> words;
        const char *options;
    };
    // Some edges are covered here. Only the first equals sign splits a word, so --script=a=b.gs
    // names a=b.gs. A lone dash is a valid value. The tick limit is 0 when not given, although 0
    // can't be asked for.
    const Case cases[] = {
        {{}, "here/sample.zip||here/module.so|out|1|0|12||"},
        {{"--package", "p.zip", "--script", "s.gs", "--module", "m.so", "--out", "o"}, "p.zip|s.gs|m.so|o|1|0|12||"},
        {{"--package=p.zip", "--script=a=b.gs", "--out=/tmp/x"}, "p.zip|a=b.gs|here/module.so|/tmp/x|1|0|12||"},
        {{"--frame-interval", "5", "--ticks=1000000", "--sheet-frames", "0"},
         "here/sample.zip||here/module.so|out|5|1000000|0||"},
        {{"--ticks", "1", "--sheet-frames=64", "--frame-interval=1000000"},
         "here/sample.zip||here/module.so|out|1000000|1|64||"},
        {{"--check-script", "--script", "-"}, "here/sample.zip|-|here/module.so|out|1|0|12|check|"},
        {{"--help"}, "here/sample.zip||here/module.so|out|1|0|12||help"},
        {{"-h", "--ticks", "3"}, "here/sample.zip||here/module.so|out|1|3|12||help"},
    };
    for (const Case &c : cases) {
        const host::OptionsParse p = parse(c.words);
        SCOPED_TRACE(testing::PrintToString(c.words));
        EXPECT_TRUE(p.ok()) << p.error;
        EXPECT_EQ(summary(p.options), c.options);
    }
}

TEST(Options, BadCommandLinesSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> words;
        const char *error;
    };
    // A following word that begins with two dashes is not taken as a value, so --out --ticks 3
    // complains about --out. Numbers must be digits throughout: a leading space or a trailing
    // letter is refused, and 99999999999, too large for 32 bits, must not wrap into range.
    const Case cases[] = {
        {{"sample.zip"}, "unexpected argument 'sample.zip' (options begin with --)"},
        {{"-x"}, "unexpected argument '-x' (options begin with --)"},
        {{"--"}, "unexpected argument '--' (options begin with --)"},
        {{"--pakage", "p"}, "unknown option '--pakage'"},
        {{"--package"}, "--package needs a value"},
        {{"--package="}, "--package needs a value"},
        {{"--out", "--ticks", "3"}, "--out needs a value"},
        {{"--script", "a", "--script", "b"}, "--script is given twice"},
        {{"--check-script=yes"}, "--check-script takes no value"},
        {{"--ticks", "0"}, "--ticks takes a whole number from 1 to 1000000, not '0'"},
        {{"--ticks", "1000001"}, "--ticks takes a whole number from 1 to 1000000, not '1000001'"},
        {{"--ticks", "99999999999"}, "--ticks takes a whole number from 1 to 1000000, not '99999999999'"},
        {{"--ticks=-5"}, "--ticks takes a whole number from 1 to 1000000, not '-5'"},
        {{"--frame-interval", "2x"}, "--frame-interval takes a whole number from 1 to 1000000, not '2x'"},
        {{"--frame-interval", " 2"}, "--frame-interval takes a whole number from 1 to 1000000, not ' 2'"},
        {{"--sheet-frames", "65"}, "--sheet-frames takes a whole number from 0 to 64, not '65'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        EXPECT_EQ(parse(c.words).error, c.error);
    }
}

TEST(Options, TheDefaultsLieBesideTheProgramAndTheUsageNamesThem) {
    const host::OptionDefaults defaults = host::default_locations();
    EXPECT_EQ(defaults.output, "host-output");
    // Everything before the last slash; the check below wants it to be an absolute path.
    const std::string folder = defaults.package.substr(0, defaults.package.rfind('/'));
    EXPECT_EQ(folder.front(), '/');
    // The module is where the build tree puts it, named by a plain path.
    EXPECT_EQ(defaults.module.front(), '/');
    EXPECT_EQ(defaults.module.find("/../"), std::string::npos) << defaults.module;
    // The slash is kept in the compared part, so the whole file name must match and not just its
    // ending.
    EXPECT_EQ(defaults.module.substr(defaults.module.rfind('/')), "/Ravlet_extension.so");
    const std::string usage = host::usage_text("rt_host", defaults);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the usage line.
    EXPECT_EQ(usage.rfind("usage: rt_host [options]\n", 0), 0u);
    for (const std::string &word : {defaults.package, defaults.module, std::string("--check-script"),
                                    std::string("--frame-interval"), std::string("--sheet-frames")}) {
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    }
}

}  // namespace
