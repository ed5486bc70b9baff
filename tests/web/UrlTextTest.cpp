#include <gtest/gtest.h>

#include "web/UrlText.h"

TEST(UrlText, RequestTargetEncodesOnlyWhatMayNotStandInATarget)
{
    struct Case
    {
        const char* url;
        const char* target;
    };
    const Case cases[] = {
        {"http://h/api/resources/soft/A;B/windows/latest", "/api/resources/soft/A%3BB/windows/latest"},
        {"http://h/a,b", "/a%2Cb"},
        {"http://h/cdn/setup.exe?sig=ab%2Bcd%3D&x=1",
         "/cdn/setup.exe?sig=ab%2Bcd%3D&x=1"},  // no second encoding
        {"http://h/a%2Fb/c d", "/a%2Fb/c%20d"},
        {"http://h/100%/x", "/100%25/x"},
        {"http://h/q?a=1;b,c/d?e", "/q?a=1;b,c/d?e"},  // ";" and "," stay in the query
        {"http://h/q?a b\"<>", "/q?a%20b%22%3C%3E"},
        {"http://h/caf\xC3\xA9", "/caf%C3%A9"},
        {"http://h", "/"},
        {"http://h?x=1", "/?x=1"},
        {"http://h/x#frag", "/x"},
        {"http://u:p@h:81/~user/(1)", "/~user/(1)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(urltext::RequestTarget(c.url), c.target) << c.url;
}

TEST(UrlText, RedactedHidesThePasswordAndControlCharacters)
{
    struct Case
    {
        const char* url;
        const char* logged;
    };
    const Case cases[] = {
        {"https://user:secret@host/x", "https://user:***@host/x"},
        {"user:secret@host:8080/x?a=b@c", "user:***@host:8080/x?a=b@c"},
        {"https://user@host/x", "https://user@host/x"},
        {"https://host/x?u=a:b@c", "https://host/x?u=a:b@c"},
        {"http://host/a\r\nb", "http://host/a%0D%0Ab"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(urltext::Redacted(c.url), c.logged) << c.url;
}

TEST(UrlText, ExtensionFromPath)
{
    struct Case
    {
        const char* path;
        const char* extension;
    };
    const Case cases[] = {
        {"/files/setup.exe", ".exe"},
        {"/files/a.tar.gz", ".gz"},
        {"/files/latest", ""},
        {"/files/.hidden", ".hidden"},
        {"/files/..", ""},
        {"/files/.", ""},
        {"/", ""},
        {"", ""},
        {"/dir/setup.msi/", ".msi"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(urltext::ExtensionFromPath(c.path), c.extension) << c.path;
}

TEST(UrlText, ResolveLocation)
{
    struct Case
    {
        const char* current;
        const char* location;
        const char* next;
    };
    const Case cases[] = {
        {"http://u:p@h:1/a/b?q", "https://cdn/x?s=%2B", "https://cdn/x?s=%2B"},
        {"https://h:1/a/b", "//cdn:2/x", "https://cdn:2/x"},
        {"http://u:p@h:1/a/b?q", "/c", "http://h:1/c"},
        {"http://h:1/a/b?q", "c.exe", "http://h:1/a/c.exe"},
        {"http://h:1", "c", "http://h:1/c"},
        {"http://h:1/a/b?q", "?r", "http://h:1/a/b?r"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(urltext::ResolveLocation(c.current, c.location), c.next)
            << c.current << " + " << c.location;
}
