/*
 * Checks an address object through its COM interface: which components it takes, and how they are
 * read back. The fixture gives each test a new object, so nothing added in one test is seen in the
 * next. One test offers good and malformed components and compares result codes. The other stores
 * a host name, asks for its size, reads it, and then sets and reads the service provider.
 */
#include <gtest/gtest.h>

#include <string>

#include "pelter8/dplay8.h"

namespace {

class AddressTest : public ::testing::Test {
  protected:
    // COM must be initialised on this thread before the object can be created. A failed assertion
    // here keeps the test body from running.
    void SetUp() override {
        CoInitialize(nullptr);
        ASSERT_EQ(CoCreateInstance(CLSID_DirectPlay8Address, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IDirectPlay8Address, reinterpret_cast<void**>(&address)),
                  S_OK);
    }
    // The object is released while COM is still up, hence before CoUninitialize.
    void TearDown() override {
        address->Release();
        CoUninitialize();
    }
    IDirectPlay8Address* address = nullptr;
};

TEST_F(AddressTest, ComponentsAreCheckedForTheirTypeAndLength) {
    const char16_t host[] = u"127.0.0.1";
    const char16_t unterminated[] = {u'a', u'b'};
    const char16_t early[] = {u'a', u'\0', u'b', u'\0'};
    const char ansiHost[] = "localhost";
    DWORD port = 6000;
    DWORD tooBigPort = 70000;
    struct Case {
        const char* what;
        const WCHAR* name;
        const void* data;
        DWORD size;
        DWORD type;
        HRESULT expected;
    };
    // Sizes count bytes and include the terminator: the host has nine characters and a NUL, so 20
    // bytes. Passing 10, its length in characters, would end the data in the middle of the text,
    // and 19 would split the last character.
    const Case cases[] = {
        {"hostname", DPNA_KEY_HOSTNAME, host, sizeof(host), DPNA_DATATYPE_STRING, DPN_OK},
        {"ANSI hostname", DPNA_KEY_HOSTNAME, ansiHost, sizeof(ansiHost), DPNA_DATATYPE_STRING_ANSI,
         DPN_OK},
        {"port", DPNA_KEY_PORT, &port, 4, DPNA_DATATYPE_DWORD, DPN_OK},
        {"hostname in characters, not bytes", DPNA_KEY_HOSTNAME, host, 10, DPNA_DATATYPE_STRING,
         DPNERR_INVALIDPARAM},
        {"hostname without terminator", DPNA_KEY_HOSTNAME, unterminated, sizeof(unterminated),
         DPNA_DATATYPE_STRING, DPNERR_INVALIDPARAM},
        {"hostname ending early", DPNA_KEY_HOSTNAME, early, sizeof(early), DPNA_DATATYPE_STRING,
         DPNERR_INVALIDPARAM},
        {"odd byte count", DPNA_KEY_HOSTNAME, host, sizeof(host) - 1, DPNA_DATATYPE_STRING,
         DPNERR_INVALIDPARAM},
        {"hostname as a DWORD", DPNA_KEY_HOSTNAME, &port, 4, DPNA_DATATYPE_DWORD,
         DPNERR_INVALIDPARAM},
        {"port as a string", DPNA_KEY_PORT, host, sizeof(host), DPNA_DATATYPE_STRING,
         DPNERR_INVALIDPARAM},
        {"port of two bytes", DPNA_KEY_PORT, &port, 2, DPNA_DATATYPE_DWORD, DPNERR_INVALIDPARAM},
        {"port beyond 65535", DPNA_KEY_PORT, &tooBigPort, 4, DPNA_DATATYPE_DWORD,
         DPNERR_INVALIDPARAM},
        {"unknown data type", DPNA_KEY_PORT, &port, 4, 99, DPNERR_INVALIDPARAM},
        {"no data", DPNA_KEY_PORT, nullptr, 4, DPNA_DATATYPE_DWORD, DPNERR_INVALIDPOINTER},
        {"no name", nullptr, &port, 4, DPNA_DATATYPE_DWORD, DPNERR_INVALIDPOINTER},
    };
    // The rows share one address, so good components have already been accepted when the broken
    // ones are offered. A mismatch names its row and the remaining rows still run.
    for (const Case& c : cases)
        EXPECT_EQ(address->AddComponent(c.name, c.data, c.size, c.type), c.expected) << c.what;
}

TEST_F(AddressTest, ComponentsReadBackWithTheSizeProtocol) {
    const char16_t host[] = u"h\u00f6st";
    ASSERT_EQ(address->AddComponent(DPNA_KEY_HOSTNAME, host, sizeof(host), DPNA_DATATYPE_STRING),
              DPN_OK);
    DWORD size = 0;
    DWORD type = 0;
    // A null buffer with size 0 asks for the size needed: four characters and the terminator, 10
    // bytes.
    EXPECT_EQ(address->GetComponentByName(DPNA_KEY_HOSTNAME, nullptr, &size, &type),
              DPNERR_BUFFERTOOSMALL);
    EXPECT_EQ(size, sizeof(host));
    char16_t read[8] = {};
    // The size from the query, 10, now serves as the capacity, which fits the 16 bytes of the
    // buffer.
    EXPECT_EQ(address->GetComponentByName(DPNA_KEY_HOSTNAME, read, &size, &type), DPN_OK);
    EXPECT_EQ(std::u16string(read), host);
    EXPECT_EQ(type, DPNA_DATATYPE_STRING);
    EXPECT_EQ(address->GetComponentByName(DPNA_KEY_PORT, read, &size, &type), DPNERR_DOESNOTEXIST);

    GUID provider;
    EXPECT_EQ(address->GetSP(&provider), DPNERR_DOESNOTEXIST);
    EXPECT_EQ(address->SetSP(&CLSID_DP8SP_TCPIP), DPN_OK);
    EXPECT_EQ(address->GetSP(&provider), DPN_OK);
    EXPECT_EQ(provider, CLSID_DP8SP_TCPIP);
}

}  // namespace
