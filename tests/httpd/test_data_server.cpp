// The data server's CGI programs over the embedded server: values, order
// lists and value files as the panel's own client uses them, the ILR answer,
// the template engine, the pseudo-values that reach the panel, and the
// optional credentials.
#include <string>

#include "data/value_store.h"
#include "http_fixture.h"
#include "httpd/credentials.h"
#include "httpd/data_server.h"
#include "httpd/remote_view.h"
#include "runtime/settings.h"
#include "runtime/ramdisk.h"
#include "transport/target_address.h"
#include "view/view_manager.h"

using std::string;

namespace {

class DataServer : public HttpTest {};

string ilrRequest(const string &items)
{
    return "<?xml version=\"1.0\"?><body><ver>1</ver><cl>panel</cl><list>" + items + "</list></body>";
}

} // namespace

TEST_F(DataServer, ValuesAreCreatedByReadingAndThenWritable)
{
    EXPECT_EQ(body(get("/cgi-bin/writeVal.exe?Temp1+21.5")), "Temp1 not found.\n");
    string read = get("/cgi-bin/readVal.exe?Temp1");
    EXPECT_NE(
        read.find("Cache-Control: no-cache\r\nConnection: close\r\nContent-Type: text/plain\r\nContent-Length: 1\r\n"),
        string::npos);
    EXPECT_EQ(body(read), "0");
    EXPECT_EQ(body(get("/cgi-bin/writeVal.exe?Temp1+21.5")), "21.5");
    EXPECT_EQ(body(get("/plc/cgi-bin/readVal.exe?Temp1")), "21.5"); // a document base before cgi-bin/
    EXPECT_EQ(body(get("/CGI-BIN/READVAL.EXE?Temp1")), "21.5");
    // "+" in a value is a blank, escapes are decoded in name and value
    get("/cgi-bin/readVal.exe?Motor%201");
    EXPECT_EQ(body(get("/cgi-bin/writeVal.exe?Motor%201+on+and%2Boff")), "on and+off");
    char value[DS_VALUE_SIZE];
    DS_readVal("Motor 1", value, nullptr);
    EXPECT_STREQ(value, "on and+off");
}

TEST_F(DataServer, OrderListsAndValueFilesAnswerTheNativeClient)
{
    get("/cgi-bin/readVal.exe?Temp1");
    get("/cgi-bin/writeVal.exe?Temp1+21.5");
    EXPECT_EQ(body(get("/cgi-bin/OrderValues.exe?192168001020_417_0+dummy+1000+Temp1+Temp2+Temp1")), "Done.");
    string counterBefore = body(get("/cgi-bin/readVal.exe?PDP,,MW10,d"));
    string values = get("/cgi-bin/ReadFile.exe?192168001020_417_0");
    EXPECT_NE(values.find("Cache-Control: no-cache"), string::npos);
    EXPECT_EQ(body(values), "Temp1=21.5\nTemp2=0\nTemp1=21.5\n");
    EXPECT_EQ(body(get("/cgi-bin/readVal.exe?PDP,,MW10,d")), std::to_string(std::stoi(counterBefore) + 1));
    EXPECT_EQ(RA_fileOpen("192168001020_417_0", "r"), -1); // the value file is gone after sending
    // a value file of a list never ordered: the syntax error, and no file is built
    EXPECT_EQ(body(get("/cgi-bin/ReadFile.exe?unknown_1.txt")), "Syntax Error.\r\n");
    EXPECT_EQ(body(get("/cgi-bin/OrderValues.exe? HTTP/1.1")), "Syntax Error.\r\n");
    // a list that is cut before its version still stores what came
    string cut = request("GET /cgi-bin/OrderValues.exe?cut+dummy+1+A+B\r\n\r\n");
    EXPECT_EQ(body(cut), "Done.");
    EXPECT_EQ(body(get("/cgi-bin/ReadFile.exe?cut.dat")), "A=0\nB=0\n");

    // the counter runs from 0 to 100 and over
    get("/cgi-bin/writeVal.exe?PDP,,MW10,d+99");
    get("/cgi-bin/ReadFile.exe?cut.dat");
    EXPECT_EQ(body(get("/cgi-bin/readVal.exe?PDP,,MW10,d")), "100");
    get("/cgi-bin/ReadFile.exe?cut.dat");
    EXPECT_EQ(body(get("/cgi-bin/readVal.exe?PDP,,MW10,d")), "0");
}

TEST_F(DataServer, DeleteFileRemovesOnlyRamDiskFiles)
{
    EXPECT_EQ(body(post("/up.txt", "x")), "Done.");
    EXPECT_EQ(body(get("/cgi-bin/DeleteFile.exe?up.txt")), "Done.");
    EXPECT_EQ(body(get("/cgi-bin/DeleteFile.exe?up.txt")), "Syntax Error.\r\n");
    writeFile(path("disk.txt"), "keep");
    EXPECT_EQ(body(get("/cgi-bin/DeleteFile.exe?disk.txt")), "Syntax Error.\r\n");
    EXPECT_TRUE(fileExists(path("disk.txt")));
}

TEST_F(DataServer, IlrRequestsAreEchoedWithTheValues)
{
    get("/cgi-bin/readVal.exe?Temp1");
    get("/cgi-bin/writeVal.exe?Temp1+21.5");
    get("/cgi-bin/readVal.exe?a<b");
    get("/cgi-bin/writeVal.exe?a<b+7");
    string request = ilrRequest("<i><n>Temp1</n></i><i><n>a&lt;b</n></i><i><n></n></i>");
    string answer = post("/cgi-bin/ILRReadValues.exe", request);
    string expected = ilrRequest("<i><n>Temp1</n><v>21.5</v></i><i><n>a&lt;b</n><v>7</v></i><i><n></n></i>");
    EXPECT_EQ(body(answer), expected);
    EXPECT_NE(answer.find("Content-Type: text/xml\r\nContent-Length: " + std::to_string(expected.size()) + "\r\n"),
              string::npos);
    // without "</body>" the request is broken: only the syntax error
    EXPECT_EQ(body(post("/cgi-bin/ILRReadValues.exe", "<n>Temp1</n>")), "Syntax Error.\r\n");

    // the recogniser gives up on long names
    int state = 0, length = 0;
    char name[ILR_NAME_SIZE];
    string text = "<n>" + string(70, 'x') + "</n>";
    bool complete = false;
    for (char ch : text) {
        ILR_entry(&state, name, &length, ch);
        complete |= state == 7;
    }
    EXPECT_FALSE(complete);
    state = 0;
    for (char ch : string("<n>a</b</n>")) ILR_entry(&state, name, &length, ch);
    EXPECT_EQ(state, 7);
    EXPECT_STREQ(name, "a</b");
}

TEST_F(DataServer, TemplatesFillReferencesAndTextFields)
{
    get("/cgi-bin/readVal.exe?Temp1");
    get("/cgi-bin/writeVal.exe?Temp1+21.5");
    get("/cgi-bin/readVal.exe?Speed");
    get("/cgi-bin/readVal.exe?Note");
    get("/cgi-bin/writeVal.exe?Note+%22%3E%3Cscript%3E");
    setDocumentBase("www/");
    writeFile(path("www/form.htm"), "<p>%%Temp1% deg|%%Temp1 deg|50% off|%%Note%</p>\n"
                                    "<form><INPUT type=\"text\" name=\"Speed\" size=\"4\">"
                                    "<input type=hidden name=\"Speed\"><input name=\"%Temp1%\"></form>");
    string page = get("/cgi-bin/form.htm");
    EXPECT_EQ(statusLine(page), "HTTP/1.0 200 OK");
    EXPECT_NE(page.find("Content-Type: text/html\r\n\r\n"), string::npos);
    EXPECT_EQ(body(page), "<p>21.5 deg|21.5deg|50% off|&quot;&gt;&lt;script&gt;</p>\n"
                          "<form><INPUT type=\"text\" name=\"Speed\" size=\"4\" VALUE=\"0\">"
                          "<input type=hidden name=\"Speed\"><input name=\"Temp1\" VALUE=\"21.5\"></form>");
    string sample = get("/cgi-bin/tool.cgi?a=<b>");
    EXPECT_NE(sample.find("<P>Page: cgi-bin/tool.cgi?<P>"), string::npos);
    EXPECT_NE(sample.find("<P>Parameters received: a=&lt;b&gt;<P>"), string::npos) << "parameters shown as text";

    // a form post writes its fields (not "submit") before the page is filled
    string posted = post("/cgi-bin/form.htm", "Speed=12&submit=OK");
    EXPECT_NE(posted.find("name=\"Speed\" size=\"4\" VALUE=\"12\">"), string::npos);
    EXPECT_EQ(body(get("/cgi-bin/readVal.exe?submit")), "0");
    EXPECT_EQ(get("/cgi-bin/missing.htm?Speed=3"), "HTTP/1.0 404 Not Found\r\n");
    EXPECT_EQ(body(get("/cgi-bin/readVal.exe?Speed")), "3");
}

TEST_F(DataServer, PseudoValuesReachThePanelThroughTheMainThread)
{
    SetRemoteHost("10.0.0.9");
    SetRemotePath("plant/");
    DS_exchangeWithPanel();
    EXPECT_EQ(body(get("/cgi-bin/readVal.exe?RemoteIPAddr")), "10.0.0.9");
    EXPECT_EQ(body(get("/cgi-bin/writeVal.exe?RemotePath+other/")), "other/");
    EXPECT_EQ(body(get("/cgi-bin/readVal.exe?RemotePath")), "other/");
    EXPECT_STREQ(GetRemotePath(), "plant/"); // the panel changes on the main thread ...
    EXPECT_EQ(body(get("/cgi-bin/writeVal.exe?VM_loadHtmlFile+1")), "http://10.0.0.9/other/");
    EXPECT_FALSE(VM_isPageRequestPending());
    DS_exchangeWithPanel(); // ... at its next turn
    EXPECT_STREQ(GetRemotePath(), "other/");
    EXPECT_TRUE(VM_isPageRequestPending());
    EXPECT_EQ(body(get("/cgi-bin/writeVal.exe?gpio300+1")), "gpio300 not found.\n"); // out of range: an ordinary name
}

TEST_F(DataServer, CredentialsGuardWritesAndOptionallyReads)
{
    writeFile(path(AUTH_FILE_NAME), "# panel accounts\noperator:s3cret\nbroken line\n");
    ASSERT_EQ(AUTH_load(), 1);
    get("/cgi-bin/readVal.exe?Temp1");
    const string good = "Authorization: Basic b3BlcmF0b3I6czNjcmV0\r\n"; // operator:s3cret
    const string bad = "Authorization: Basic b3BlcmF0b3I6d3Jvbmc=\r\n";  // operator:wrong
    string refused = get("/cgi-bin/writeVal.exe?Temp1+5");
    EXPECT_EQ(statusLine(refused), "HTTP/1.0 401 Unauthorized");
    EXPECT_NE(refused.find("WWW-Authenticate: Basic realm=\"Panterm\"\r\n"), string::npos);
    EXPECT_EQ(statusLine(request("GET /cgi-bin/writeVal.exe?Temp1+5 HTTP/1.1\r\n" + bad + "\r\n")),
              "HTTP/1.0 401 Unauthorized");
    EXPECT_EQ(statusLine(post("/up.txt", "x")), "HTTP/1.0 401 Unauthorized");
    EXPECT_EQ(statusLine(get("/cgi-bin/OrderValues.exe?o+dummy+1+Temp1")), "HTTP/1.0 401 Unauthorized");
    pterm.remote_view = RV_INPUT;
    EXPECT_EQ(statusLine(post("/_panel/press", "x=1&y=1&down=1", "Content-Type: " RV_INPUT_TYPE "\r\n")),
              "HTTP/1.0 401 Unauthorized");
    EXPECT_EQ(body(get("/cgi-bin/readVal.exe?Temp1")), "0"); // reads stay open
    EXPECT_EQ(body(request("GET /cgi-bin/writeVal.exe?Temp1+5 HTTP/1.1\r\n" + good + "\r\n")), "5");
    EXPECT_EQ(readFile(path("pterm.log")).find("s3cret"), string::npos);

    writeFile(path(AUTH_FILE_NAME), "operator:s3cret\nreads=protected\n");
    AUTH_load();
    EXPECT_EQ(statusLine(get("/cgi-bin/readVal.exe?Temp1")), "HTTP/1.0 401 Unauthorized");
    EXPECT_EQ(body(request("GET /cgi-bin/readVal.exe?Temp1 HTTP/1.1\r\n" + good + "\r\n")), "5");
}
