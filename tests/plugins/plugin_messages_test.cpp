// The plug-in message and the reply against keystream.py: messages it writes
// are read into a ticket and a session, replies we write are decoded by it,
// and a reply read back as a message keeps what both carry.
#include "keystream_script.h"
#include "plugins/FillPluginReport.h"
#include "plugins/KeyStream.h"
#include "plugins/PluginMessages.h"
#include "ticketHandling/TicketSettings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace plugin_messages_test {

using keystreamscript::written;
using nlohmann::json;

// Sets preferences for one test and puts the old values back.
class Preferences {
  public:
    // May be called several times for one key; each call adds an entry with the value found at
    // that moment.
    void set(const char* key, const std::string& value) {
        // Has to come before setValue, or the new value would be saved as the old one.
        saved_.emplace_back(key, TSPreferences::read(key));
        TSPreferences::instance().setValue(key, ustring(value));
    }
    ~Preferences() {
        // Newest first, so that a key set more than once ends with its oldest value. If
        // LocalProfileName is set to "Mine" and then to "Gone", the saved values are the original
        // and "Mine"; going backwards writes "Mine", then the original.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            TSPreferences::instance().setValue(it->first, it->second);
    }

  private:
    // The key and its value before the change, in the order of the calls to set.
    std::vector<std::pair<ustring, ustring>> saved_;
};

// A fresh folder under /tmp that is removed with its contents when the object goes out of scope.
// An empty path means that it could not be made.
class TemporaryFolder {
  public:
    TemporaryFolder() {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/plugin-messages-XXXXXX";
        path_ = ::mkdtemp(pattern) ? pattern : "";
    }
    ~TemporaryFolder() {
        if (!path_.empty())
            std::system(("rm -rf '" + path_ + "'").c_str());
    }
    const std::string& path() const { return path_; }
    // Creates the file or overwrites it, and returns its full path. The name may contain
    // subfolders, which must exist already. The unnamed stream is closed at the end of its
    // statement, so the text is on disk before the path is returned.
    std::string file(const std::string& name, const std::string& text = "x") const {
        std::ofstream(path_ + "/" + name) << text;
        return path_ + "/" + name;
    }

  private:
    std::string path_;
};

// The two results of reading one message: the job's settings and the plug-in's session.
struct Read {
    WTicketT ticket;
    PluginData plugin;
};

// Ticket and session start out fresh for each message, so nothing found in them can come from an
// earlier one.
Read readMessage(const std::string& bytes) {
    Read read;
    std::istringstream in(bytes);
    readPluginTicket(in, read.ticket, read.plugin);
    return read;
}

// Collects a field's values by index until get_double reports that there is none left. An absent
// field gives an empty vector.
std::vector<double> numbers(const umessage& record, const char* name) {
    std::vector<double> values;
    double value = 0;
    for (std::uint64_t i = 0; record.get_double(name, i, value); ++i)
        values.push_back(value);
    return values;
}

// As numbers, for strings. An absent field gives no element, while a value that is present but
// empty gives "", a difference the destination tests rely on.
std::vector<std::string> texts(const umessage& record, const char* name) {
    std::vector<std::string> values;
    ustring value;
    for (std::uint64_t i = 0; record.get_string(name, i, value); ++i)
        values.push_back(value.str());
    return values;
}

TEST(PluginMessage, ProtocolVersionAndPageRanges) {
    EXPECT_TRUE(readMessage(written("msg-pv751"))
                    .plugin.pluginReport.bool_at_path_or("protocolMismatch", false));
    // A version that matches leaves the field out altogether instead of setting it to false.
    EXPECT_FALSE(
        readMessage(written("msg-pv750")).plugin.pluginReport.has_field("protocolMismatch"));

    const Read labels = readMessage(written("msg-labels"));
    std::vector<int> firsts;
    for (const BPageRange& range : labels.plugin.pageLabelRanges.ranges)
        firsts.push_back(range.first);
    EXPECT_EQ(firsts, (std::vector<int>{1, 5, 7}));
}

TEST(PluginMessage, DestinationGroupsBecomeTheTicketsDestinations) {
    const Read read = readMessage(written("msg-destinations"));
    const WTicketT& ticket = read.ticket;
    // ASSERT, because the lines below index up to destination 3.
    ASSERT_EQ(ticket.destinationCount(), 4u);
    EXPECT_TRUE(ticket->bool_at_path_or("groupingDisabled", false)) << "the second group's";

    const umessage first = *ticket.destination(0);
    // Code and name share one field, in this order. An empty name keeps its place as "", so that
    // the first value is still the code; the field is left out when both are empty, as with the
    // publication below.
    EXPECT_EQ(texts(first, "country"), (std::vector<std::string>{"DE", ""}));
    EXPECT_EQ(texts(first, "publisher"), (std::vector<std::string>{"P1", "Publisher"}));
    EXPECT_FALSE(first.has_field("publication")) << "neither code nor name";
    EXPECT_EQ(first.string_value("style").str(), "spot");
    // The order is left, top, right, bottom: 3 at the sides, 5 above and below.
    EXPECT_EQ(numbers(first, "bleed"), (std::vector<double>{3, 5, 3, 5}));
    EXPECT_EQ(numbers(first, "width"), std::vector<double>{100});
    EXPECT_EQ(numbers(first, "depth"), std::vector<double>{50});
    EXPECT_EQ(first.int_value("columns"), 2);
    EXPECT_EQ(first.string_value("identifier").str(), "d1");
    EXPECT_EQ(first.string_value("dtkey").str(), "k1");
    EXPECT_EQ(first.string_value("namedSize").str(), "1/4");
    EXPECT_TRUE(first.bool_at_path_or("exported", false));
    EXPECT_TRUE(first.bool_at_path_or("ro", false));
    EXPECT_FALSE(first.has_field("colourName"));

    // Style 7 is none of the six; unequal left and right bleeds give none.
    const umessage second = *ticket.destination(1);
    EXPECT_FALSE(second.has_field("style"));
    EXPECT_FALSE(second.has_field("bleed"));
    EXPECT_FALSE(second.has_field("ro"));
    // Unlike the bleed, type indents may differ from side to side: left 2 and right 1 are both
    // kept.
    EXPECT_EQ(numbers(second, "typeIndent"), (std::vector<double>{2, 3, 1, 4}));

    // Of five user fields only "Job" is kept: "Empty" has no value, the
    // third no name, and "/" or "?" cannot be part of a field's name.
    const umessage third = *ticket.destination(2);
    EXPECT_EQ(third.string_value("style").str(), "multispot");
    EXPECT_EQ(texts(third, "publication"), (std::vector<std::string>{"N1", "Paper"}));
    const umessage fields = third.get_message("userFields");
    EXPECT_EQ(fields.names(), std::vector<ustring>{"Job"});
    const umessage job = fields.get_message("Job");
    EXPECT_EQ(job.string_value("format").str(), ".*");
    EXPECT_EQ(job.string_value("psformat").str(), "%s");
    EXPECT_EQ(job.string_value("title").str(), "Job no.");
    EXPECT_EQ(job.string_value("value").str(), "4711");
    EXPECT_TRUE(job.bool_at_path_or("ro", false));
    // Destinations are numbered through across the groups of the message, so the last of the four
    // is index 3.
    EXPECT_EQ(texts(*ticket.destination(3), "section"), (std::vector<std::string>{"S", "Sport"}));
}

TEST(PluginMessage, ProfileAndOperatorComeFromThePreferences) {
    TemporaryFolder data;
    ASSERT_EQ(::mkdir((data.path() + "/Settings").c_str(), 0700), 0);
    // The user's profile as a file in the Settings folder. The name sent in a message is the
    // file's name without its extension.
    data.file("Settings/Mine.mvs", R"({"what":"Mine"})");
    Preferences preferences;
    preferences.set("DatabaseSpec", "");
    // The data folder is changed through its own call, so Preferences does not restore it; the
    // last line of the test does. An ASSERT added in between would return early and leave the
    // setting pointing at a removed folder.
    const ustring oldData = TSPreferences::readDataFolder();
    TSPreferences::instance().setApplicationDataFolder(ustring(data.path()));
    preferences.set("OperatorName", "Ann");
    // The profile name in the message, the one in the preferences, and the one the ticket must end
    // up with.
    struct Case {
        const char* sent;
        const char* preferred;
        const char* kept;
    };
    // The name sent wins if such a profile exists, then the preferred one, then "Default".
    // "Nobody" with "Mine" preferred gives "Mine", and with "Gone" it falls through to "Default".
    // The last name would lead back to Mine.mvs if it were used as a path, yet it must count as
    // unknown.
    const Case cases[] = {
        {"PDFX-4 Ads", "", "PDFX-4 Ads"}, // built in
        {"Mine", "", "Mine"},             // the user's
        {"Nobody", "Mine", "Mine"},
        {"Nobody", "Gone", "Default"},
        {"../Settings/Mine", "", "Default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        preferences.set("LocalProfileName", c.preferred);
        std::ostringstream message;
        {
            // The block ends the writer, which closes JJ; message.str() is complete only after
            // that.
            UKeyOutStream out(message, tagCode("JOB5"));
            out.beginRecord(keyCode("JJ"));
            out.setKey(keyCode("SN")).writeString(ustring(c.sent));
        }
        const Read read = readMessage(message.str());
        EXPECT_EQ(texts(*read.ticket, "local"), std::vector<std::string>{c.kept});
        // The message carries no operator, so "Ann" can only come from the preference.
        EXPECT_EQ(texts(*read.ticket, "operator"), std::vector<std::string>{"Ann"});
    }
    TSPreferences::instance().setApplicationDataFolder(oldData);
}

TEST(PluginMessage, TicketFileOfTheLayoutInTheHotFolder) {
    TemporaryFolder hot;
    Preferences preferences;
    // Set before the folder exists; it is looked up only when a message is read.
    preferences.set("JobTicketHotFolder", hot.path() + "/tickets");
    ASSERT_EQ(::mkdir((hot.path() + "/tickets").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((hot.path() + "/tickets/sub").c_str(), 0700), 0);
    // The same layout gets a .tic and an .xml file, to show which one is preferred. The file in
    // sub and the one above the hot folder exist so that a lookup following the folder parts would
    // find something.
    hot.file("tickets/Ad.indd.tic");
    hot.file("tickets/Ad.indd.xml");
    hot.file("tickets/sub/Ad.indd");
    hot.file("Up.indd");
    // Nothing ever writes to this pipe, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo((hot.path() + "/tickets/Pipe.indd").c_str(), 0600), 0);
    // The script puts the given layout name into the message; the result is the path of the ticket
    // file found, or "" for none.
    auto ticketFile = [](const std::string& layout) {
        return readMessage(written("msg-hotfolder", layout)).plugin.ticketFileSpec.path().str();
    };
    // The .xml file is chosen although the .tic file is there as well.
    EXPECT_EQ(ticketFile("Ad.indd"), hot.path() + "/tickets/Ad.indd.xml");
    // Names with folder parts are never looked up; a pipe is no ticket.
    EXPECT_EQ(ticketFile("sub/Ad.indd"), "");
    EXPECT_EQ(ticketFile("../Up.indd"), "");
    EXPECT_EQ(ticketFile(".."), "");
    EXPECT_EQ(ticketFile("Pipe.indd"), "");
    // Added only now, because a file with exactly the layout's name goes before the .xml file and
    // would have hidden the result above.
    hot.file("tickets/Ad.indd");
    EXPECT_EQ(ticketFile("Ad.indd"), hot.path() + "/tickets/Ad.indd");
    // A details message ("Di" true) takes no ticket file.
    EXPECT_EQ(readMessage(written("msg-pv750")).plugin.ticketFileSpec.path().str(), "");
}

// The report reader is installed as a plain function and cannot capture anything, so what it saw
// is kept in a global.
std::vector<std::string> gReportsRead;
// Stands in for fillPluginReport: it keeps the bytes it was given and marks the report with
// "read", which shows whether it was called and its result kept.
void recordReport(std::istream& in, umessage& report) {
    std::ostringstream bytes;
    bytes << in.rdbuf();
    gReportsRead.push_back(bytes.str());
    report.add_string("read", "yes");
}

TEST(PluginMessage, TheReportFileIsReadOnlyWhenItIsABoundedRegularFile) {
    TemporaryFolder folder;
    const std::string report = folder.file("infoFromPlugin.ks", "KS-report");
    const std::string pipe = folder.path() + "/pipe.ks";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string huge = folder.path() + "/huge.ks";
    // truncate extends the empty file to one byte over the bound without writing that much data.
    ASSERT_EQ(::truncate(folder.file("huge.ks", "").c_str(), off_t(kMaxPluginReportBytes + 1)), 0);
    // This replaces the reader for the whole process, so it is put back at the end; an ASSERT
    // placed in between would leave it installed.
    setPluginReportReader(&recordReport);
    gReportsRead.clear();
    for (const std::string& path :
         {pipe, huge, folder.path(), folder.path() + "/missing.ks", std::string("relative.ks")}) {
        SCOPED_TRACE(path);
        // The path travels in the message, and reading the message is what opens the report.
        const Read read = readMessage(written("msg-report", path));
        EXPECT_FALSE(read.plugin.pluginReport.has_field("read"));
    }
    // The missing field alone would not tell a report that was dropped from one that was never
    // opened for the reader; here the reader must not have been called at all.
    EXPECT_TRUE(gReportsRead.empty());
    const Read read = readMessage(written("msg-report", report));
    EXPECT_EQ(read.plugin.pluginReport.string_value("read").str(), "yes");
    EXPECT_EQ(gReportsRead, std::vector<std::string>{"KS-report"});
    setPluginReportReader(&fillPluginReport);
}

// A file that states no size and goes on (/proc/self/pagemap: gigabytes)
// is read up to the bound and then refused.
std::uint64_t gBytesRead = 0;
// Counts what the stream yields. The last block may be short: read then fails, but gcount still
// gives its bytes, and the next turn gets 0 and ends the loop.
void countReport(std::istream& in, umessage& report) {
    std::vector<char> block(1 << 20);
    gBytesRead = 0;
    // Twice the bound is enough to show a reader that is not held.
    while (gBytesRead <= 2 * kMaxPluginReportBytes &&
           in.read(block.data(), std::streamsize(block.size())).gcount() > 0)
        gBytesRead += std::uint64_t(in.gcount());
    // Set even when the stream was cut off, so that the test can see the report being thrown away
    // afterwards.
    report.add_string("read", "yes");
}

TEST(PluginMessage, TheReportFileIsReadUpToTheBoundOnly) {
    struct stat entry {};
    // The premise of the test: the file is regular and states size 0, so a check of type and size
    // lets it pass, and just the count of bytes during reading can stop it.
    ASSERT_EQ(::stat("/proc/self/pagemap", &entry), 0);
    ASSERT_TRUE(S_ISREG(entry.st_mode));
    ASSERT_EQ(entry.st_size, 0);
    setPluginReportReader(&countReport);
    const Read read = readMessage(written("msg-report", "/proc/self/pagemap"));
    // Put back before the checks, so that their outcome cannot affect later tests.
    setPluginReportReader(&fillPluginReport);
    // Exactly the bound: fewer bytes would mean that the stream ended early, more that it was not
    // held.
    EXPECT_EQ(gBytesRead, kMaxPluginReportBytes);
    EXPECT_FALSE(read.plugin.pluginReport.has_field("read"));
}

// ---- the reply -------------------------------------------------------------------

std::shared_ptr<umessage> sampleGroup() {
    // A group with two destinations: the first has its fields filled in, the second has nothing
    // but a style that no code exists for.
    auto group = std::make_shared<umessage>();
    group->add_string("local", "PDFX-4 Ads");
    group->add_string("operator", "Ann");
    group->append<bool>("active", umessage_details::type_bool, true);
    group->append<bool>("groupingDisabled", umessage_details::type_bool, true);
    auto destination = std::make_shared<umessage>();
    destination->add_string("style", "hifi");
    // Code first, then name; the reply splits them into RC and R1. The trailing true goes with the
    // fields that are given several values.
    for (const char* value : {"P1", "Publisher"})
        destination->append<ustring>("publisher", umessage_details::type_string, ustring(value),
                                     true);
    // Left, top, right, bottom, as in the type indents below. Left equals right and top equals
    // bottom, since a message with unequal sides would be read back without a bleed.
    for (const double value : {1.0, 2.0, 1.0, 2.0})
        destination->append<double>("bleed", umessage_details::type_double, value, true);
    for (const double value : {5.0, 6.0, 7.0, 8.0})
        destination->append<double>("typeIndent", umessage_details::type_double, value, true);
    destination->append<double>("width", umessage_details::type_double, 200.0);
    destination->append<double>("depth", umessage_details::type_double, 100.0);
    destination->append<int>("columns", umessage_details::type_int, 3);
    destination->add_string("identifier", "id-1");
    auto fields = std::make_shared<umessage>();
    // Added against the alphabet, so that Alpha coming first in the reply proves the sorting.
    for (const char* name : {"Zeta", "Alpha"}) {
        auto field = std::make_shared<umessage>();
        field->add_string("value", ustring(std::string("v-") + name));
        field->add_string("title", name);
        fields->append<umessage>(name, umessage_details::type_message, field);
    }
    // A plain string among the user fields. It holds no record, so the reply must leave it out.
    fields->add_string("notAField", "x");
    destination->append<umessage>("userFields", umessage_details::type_message, fields);
    group->append<umessage>("destinations", umessage_details::type_message, destination, true);
    auto plain = std::make_shared<umessage>();
    plain->add_string("style", "unknown");
    group->append<umessage>("destinations", umessage_details::type_message, plain, true);
    return group;
}

// A session with distinct values, so that a mix-up of two neighbouring fields shows. bleedV is not
// set and keeps its default, which the round trip compares too.
PluginData sampleSession() {
    PluginData plugin;
    plugin.pluginSessionID = "S-9";
    plugin.documentName = "Ad.indd";
    plugin.layoutName = "Layout";
    plugin.ticketName = "Ticket";
    plugin.groupIndex = 2;
    plugin.bleedH = 8.5;
    plugin.width = 595.25;
    plugin.height = 842;
    plugin.nbOfPage = 3;
    plugin.currentPage = 2;
    plugin.layoutCurrentPage = 1;
    plugin.tempFolder = UFileSpecCore("/tmp/export");
    plugin.exportedFileSpec = UFileSpecCore("/tmp/export/ad.eps");
    // Start 4, count 2: the reply has them as sS and sN.
    BPageRange labels(kLabelDecimal, 4, 2);
    labels.prefix = BoundedLabelPrefix(ustring("A-"));
    plugin.pageLabelRanges.ranges.push_back(labels);
    plugin.exportRanges.ranges.push_back(BPageRange(kLabelAbsolute, 2, 1));
    return plugin;
}

// groups become the reply's GG list, while ticket supplies the session part with its style,
// profile, operator and boxes. The two are independent: a test may pass one group twice or none.
std::string reply(const std::vector<std::shared_ptr<umessage>>& groups, const WTicketT& ticket,
                  const PluginData& plugin) {
    std::ostringstream out(std::ios::out | std::ios::binary);
    TranslateDetailsReply(out, groups, ticket, plugin);
    return out.str();
}

TEST(PluginReply, DecodedElsewhere) {
    const std::shared_ptr<umessage> group = sampleGroup();
    const WTicketT ticket(group);
    for (const char* privileges : {"0", "256", "257"}) {
        SCOPED_TRACE(privileges);
        // Declared inside the loop, so each turn restores the preference before the next one sets
        // it.
        Preferences preferences;
        preferences.set("private1", privileges);
        const std::string bytes = reply({group}, ticket, sampleSession());
        const json tree = json::parse(keystreamscript::decoded(bytes));
        ASSERT_EQ(tree.size(), 1u);
        const json& top = tree[0];
        EXPECT_EQ(top["ID"], 0x4A4F4235);
        EXPECT_EQ(top["C0DE"], 1);
        ASSERT_TRUE(top.contains("Dp")) << "the problem descriptions are among the resources";
        EXPECT_GT(top["Dp"]["message"].get<int>(), 100);
        // Br is false for "0" and true for both 256 and 257.
        EXPECT_EQ(top["BP"][0]["Br"], std::string(privileges) != "0");
        EXPECT_TRUE(top["SR"].contains("message"));

        const json& session = top["JJ"][0];
        EXPECT_EQ(session["St"], 5) << "hifi";
        EXPECT_EQ(session["SN"], "PDFX-4 Ads");
        EXPECT_EQ(session["ON"], "Ann");
        EXPECT_EQ(session["Di"], true);
        EXPECT_EQ(session["FP"], 1);
        // Built from the temporary folder and a fixed file name; the session itself holds no such
        // path.
        EXPECT_EQ(session["PI"], "/tmp/export/infoFromPlugin.ks");
        EXPECT_EQ(session["FS"], "/tmp/export/ad.eps");
        EXPECT_EQ(session["LX"][0]["sS"], 4);
        EXPECT_EQ(session["LX"][0]["sN"], 2);
        EXPECT_EQ(session["LX"][0]["sP"], "A-");
        EXPECT_EQ(session["LX"][0]["sF"], int(kLabelDecimal));
        EXPECT_EQ(session["PR"][0]["sS"], 2);
        EXPECT_EQ(session["PR"][0]["sN"], 1);
        EXPECT_EQ(session["EL"], json::array());
        // The ticket's boxes as x, y, x + width, y + height: the trim box of
        // 200 x 100 centred on the origin, grown by the bleed, shrunk by the
        // type indents.
        EXPECT_EQ(session["RT"], json::parse("[-100, -50, 100, 50]"));
        // The trim box moved outwards by left 1, top 2, right 1, bottom 2: -100 - 1, -50 - 2, 100
        // + 1, 50 + 2.
        EXPECT_EQ(session["RB"], json::parse("[-101, -52, 101, 52]"));
        // Indents are left 5, top 6, right 7, bottom 8, and y grows upwards: -100 + 5 = -95, -50 +
        // 8 = -42, 100 - 7 = 93, 50 - 6 = 44. The bottom indent therefore belongs to the lower y;
        // swapping the two would give -44 and 42.
        EXPECT_EQ(session["RY"], json::parse("[-95, -42, 93, 44]"));

        const json& groups = top["GG"];
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0]["GA"], true);
        EXPECT_EQ(groups[0]["Gd"], true);
        const json& destinations = groups[0]["LL"];
        ASSERT_EQ(destinations.size(), 2u);
        const json& first = destinations[0];
        EXPECT_EQ(first["St"], 5);
        EXPECT_EQ(first["RC"], "P1");
        EXPECT_EQ(first["R1"], "Publisher");
        // The keys are picked in the order of the ticket's field, left, top, right, bottom; the
        // reply itself writes them in another order.
        EXPECT_EQ(std::vector<double>({first["Bl"], first["Bt"], first["Br"], first["Bb"]}),
                  (std::vector<double>{1, 2, 1, 2}));
        EXPECT_EQ(std::vector<double>({first["Tl"], first["Tt"], first["Tr"], first["Tb"]}),
                  (std::vector<double>{5, 6, 7, 8}));
        EXPECT_EQ(first["Co"], 3);
        EXPECT_EQ(first["SX"], 200.0);
        // The user fields that hold a record, in name order.
        ASSERT_EQ(first["UF"].size(), 2u);
        EXPECT_EQ(first["UF"][0]["_order"], json::parse(R"(["UP", "Uf", "UT", "UV", "Ro"])"));
        EXPECT_EQ(first["UF"][0]["UP"], "Alpha");
        EXPECT_EQ(first["UF"][0]["UV"], "v-Alpha");
        EXPECT_EQ(first["UF"][1]["UP"], "Zeta");
        EXPECT_EQ(first["UF"][1]["UT"], "Zeta");
        // Missing values are written empty and 0; an unknown style is 0.
        const json& second = destinations[1];
        EXPECT_EQ(second["St"], 0);
        EXPECT_EQ(second["CC"], "");
        EXPECT_EQ(second["Co"], 0);
        EXPECT_EQ(second["Ex"], false);
        // The list of user fields is an exception to the empty values above: without fields the
        // key is left out.
        EXPECT_FALSE(second.contains("UF"));
    }
}

TEST(PluginReply, KeysInTheOrderThePluginsReadThem) {
    const json tree = json::parse(
        keystreamscript::decoded(reply({sampleGroup()}, WTicketT(sampleGroup()), sampleSession())));
    // A JSON object sorts its keys when parsed, so the order in the stream is taken from the list
    // that the script adds as _order.
    EXPECT_EQ(tree[0]["_order"], json::parse(R"(["ID", "C0DE", "Dp", "JJ", "GG", "SR", "BP"])"));
    EXPECT_EQ(tree[0]["JJ"][0]["_order"],
              json::parse(R"(["St", "DN", "GI", "LN", "TN", "SN", "Di", "SS", "ON", "RB", "RT",
                              "RY", "LH", "LV", "Lw", "Ld", "NP", "FP", "CP", "LC", "TF", "FS",
                              "PI", "LX", "PR", "EL"])"));
    // The sides do not follow one pattern: the bleeds go left, right, top, bottom, the type
    // indents right, left, top, bottom.
    EXPECT_EQ(tree[0]["GG"][0]["LL"][0]["_order"],
              json::parse(R"(["CC", "RC", "R1", "NC", "N1", "SC", "S1", "St", "CN", "Co", "NS",
                              "SX", "SY", "Bl", "Br", "Bt", "Bb", "Tr", "Tl", "Tt", "Tb", "ID",
                              "Ex", "MK", "Ro", "UF"])"));
}

TEST(PluginReply, EmptyTicketHasStyleZero) {
    Preferences preferences;
    preferences.set("private1", "0");
    const json tree = json::parse(keystreamscript::decoded(reply({}, WTicketT(), PluginData())));
    EXPECT_EQ(tree[0]["JJ"][0]["St"], 0);
    EXPECT_EQ(tree[0]["JJ"][0]["TF"], "") << "no temporary folder";
    // Without a folder the report's path is empty too, not the bare file name.
    EXPECT_EQ(tree[0]["JJ"][0]["PI"], "");
    // The key is written even when there is no group.
    EXPECT_EQ(tree[0]["GG"], json::array());
}

TEST(PluginReply, ReadBackAsAMessageKeepsWhatBothCarry) {
    const std::shared_ptr<umessage> group = sampleGroup();
    const PluginData sent = sampleSession();
    // The same group goes in twice, so the message must yield 2 x 2 destinations: 0 and 1 from the
    // first copy, 2 and 3 from the second.
    const Read read = readMessage(reply({group, group}, WTicketT(group), sent));
    const PluginData& got = read.plugin;
    EXPECT_EQ(got.pluginSessionID, sent.pluginSessionID);
    EXPECT_EQ(got.documentName, sent.documentName);
    EXPECT_EQ(got.layoutName, sent.layoutName);
    EXPECT_EQ(got.ticketName, sent.ticketName);
    EXPECT_EQ(got.groupIndex, sent.groupIndex);
    EXPECT_EQ(std::tie(got.bleedH, got.bleedV, got.width, got.height),
              std::tie(sent.bleedH, sent.bleedV, sent.width, sent.height));
    EXPECT_EQ(std::tie(got.nbOfPage, got.currentPage, got.layoutCurrentPage),
              std::tie(sent.nbOfPage, sent.currentPage, sent.layoutCurrentPage));
    EXPECT_EQ(got.tempFolder.path(), sent.tempFolder.path());
    EXPECT_EQ(got.exportedFileSpec.path(), sent.exportedFileSpec.path());
    ASSERT_EQ(got.pageLabelRanges.ranges.size(), 1u);
    EXPECT_EQ(got.pageLabelRanges.ranges[0].start, 4);
    EXPECT_EQ(got.pageLabelRanges.ranges[0].count, 2);
    EXPECT_EQ(got.pageLabelRanges.ranges[0].prefix.str(), "A-");
    ASSERT_EQ(got.exportRanges.ranges.size(), 1u);
    EXPECT_EQ(got.exportRanges.ranges[0].first, 2);
    // The name survives because this profile is built in; an unknown one would have been replaced
    // on reading.
    EXPECT_EQ(texts(*read.ticket, "local"), std::vector<std::string>{"PDFX-4 Ads"});

    // Both groups' destinations, each with the fields the message carries.
    ASSERT_EQ(read.ticket.destinationCount(), 4u);
    // Index 2 is the first destination of the second copy, so this also shows that a later group
    // is read as fully as the first.
    const umessage back = *read.ticket.destination(2);
    const umessage original = group->message_at("destinations", 0);
    for (const char* name :
         {"style", "publisher", "bleed", "typeIndent", "width", "depth", "columns", "identifier"}) {
        SCOPED_TRACE(name);
        // Compares a field with its values in one piece, so both publisher texts and the four
        // sides are covered.
        EXPECT_EQ(back.value_one_line(name), original.value_one_line(name));
    }
    const umessage fields = back.get_message("userFields");
    // Sorted by the reply, and without notAField, which was never written.
    EXPECT_EQ(fields.names(), (std::vector<ustring>{"Alpha", "Zeta"}));
    EXPECT_EQ(fields.get_message("Zeta").string_value("value").str(), "v-Zeta");
    // "unknown" was written as style 0, and 0 is read back as no style.
    EXPECT_FALSE(read.ticket.destination(3)->has_field("style")) << "unknown style";
}

} // namespace plugin_messages_test
