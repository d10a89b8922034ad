/*
 * Runs the Radicale test server through one calendar's life, creating it, storing an event,
 * reading, listing and deleting it, and then checks that the server stops when its object is
 * destroyed.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <string>

#include "support/radicale.h"

namespace {

const char kEvent[] =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//other//EN\r\nBEGIN:VEVENT\r\nUID:one@other\r\n"
    "DTSTAMP:20261201T000000Z\r\nDTSTART:20261221T090000Z\r\nDTEND:20261221T100000Z\r\nSUMMARY:Lab\r\n"
    "END:VEVENT\r\nEND:VCALENDAR\r\n";

TEST(RadicaleHarness, ServesOwnCalendarsAndEndsWithTheObject) {
  // Declared outside the block because the address is needed after the server object is gone.
  std::string base;
  {
    Radicale server;
    ASSERT_TRUE(server.ok()) << server.error();
    base = server.base();
    const std::string cal = server.home_path() + "work/";
    ASSERT_TRUE(server.make_calendar(cal, "Work", "#ff0000ff")) << server.log();
    const RadicaleReply put = server.put(cal + "one.ics", kEvent);
    EXPECT_EQ(put.status, 201);
    EXPECT_FALSE(put.etag.empty());
    const RadicaleReply got = server.get(cal + "one.ics");
    EXPECT_EQ(got.status, 200);
    EXPECT_NE(got.body.find("SUMMARY:Lab"), std::string::npos);
    EXPECT_EQ(got.etag, put.etag);
    const RadicaleReply listing = server.request("PROPFIND", cal, "", "", "0");
    EXPECT_EQ(listing.status, 207);
    EXPECT_NE(listing.body.find("Work"), std::string::npos);
    // The third argument is an etag that does not match the stored one, so the server refuses the
    // overwrite with 412, precondition failed.
    EXPECT_EQ(server.put(cal + "one.ics", kEvent, "\"not-the-etag\"").status, 412);
    EXPECT_EQ(server.del(cal + "one.ics").status, 200);
    EXPECT_EQ(server.get(cal + "one.ics").status, 404);
  }
  // Gone with the object: the port no longer answers.
  httplib::Client cli(base);
  cli.set_connection_timeout(1, 0);
  EXPECT_FALSE(cli.Options("/"));
}

}  // namespace
