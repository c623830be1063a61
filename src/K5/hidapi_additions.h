/* Prototypes of the hidapi functions that the library adds to the configured
 * hidapi, each where cmake/K5Hidapi.cmake selects it (K5_ADD_<NAME>). */
#ifndef K5_HIDAPI_ADDITIONS_H
#define K5_HIDAPI_ADDITIONS_H

#include <stddef.h>

#include "hidapi.h"

/* The library is built with hidden visibility; these join hidapi's exports. */
#define K5_HIDAPI_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

#ifdef K5_ADD_HID_GET_REPORT_DESCRIPTOR
K5_HIDAPI_EXPORT int hid_get_report_descriptor(hid_device *dev, unsigned char *buf, size_t buf_size);
#endif
#ifdef K5_ADD_HID_SEND_OUTPUT_REPORT
K5_HIDAPI_EXPORT int hid_send_output_report(hid_device *dev, const unsigned char *data, size_t length);
#endif
#ifdef K5_ADD_HID_WINAPI_GET_CONTAINER_ID
/* A Windows GUID; never filled on this platform. */
struct hid_winapi_guid {
    unsigned int data1;
    unsigned short data2;
    unsigned short data3;
    unsigned char data4[8];
};
K5_HIDAPI_EXPORT int hid_winapi_get_container_id(hid_device *dev, struct hid_winapi_guid *container_id);
#endif
#ifdef K5_ADD_HID_WINAPI_SET_WRITE_TIMEOUT
K5_HIDAPI_EXPORT void hid_winapi_set_write_timeout(hid_device *dev, unsigned long timeout);
#endif
#ifdef K5_ADD_HID_WINAPI_DESCRIPTOR_RECONSTRUCT_PP_DATA
K5_HIDAPI_EXPORT int hid_winapi_descriptor_reconstruct_pp_data(void *hidp_preparsed_data,
                                                                          unsigned char *buf, size_t buf_size);
#endif

#ifdef __cplusplus
}
#endif

#endif
