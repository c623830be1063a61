/* The hidapi functions that the configured hidapi does not carry, with the
 * behaviour hidapi gives them on Linux, so the library exports hidapi's whole
 * interface. cmake/K5Hidapi.cmake decides by hidapi's version which of them
 * are compiled in (K5_ADD_<NAME>); hidapi's own function stands otherwise. */
#include <errno.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <stddef.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "hidapi.h"
#include "hidapi_additions.h"

#ifdef K5_HIDAPI_0_13_DEVICE_OBJECT
/* hidapi 0.13's hidraw device object begins with the node's descriptor. The
 * configuration lets only 0.13 through this way, so this view stays true. */
struct hidraw_device_view {
    int device_handle;
};

static int device_fd(hid_device *dev) { return ((const struct hidraw_device_view *)dev)->device_handle; }
#endif

#ifdef K5_ADD_HID_GET_REPORT_DESCRIPTOR
K5_HIDAPI_EXPORT int hid_get_report_descriptor(hid_device *dev, unsigned char *buf, size_t buf_size) {
    if (dev == NULL || buf == NULL) return -1;
    int size = 0;
    if (ioctl(device_fd(dev), HIDIOCGRDESCSIZE, &size) < 0 || size < 0) return -1;
    struct hidraw_report_descriptor descriptor;
    memset(&descriptor, 0, sizeof descriptor);
    descriptor.size = (unsigned)size;
    if (ioctl(device_fd(dev), HIDIOCGRDESC, &descriptor) < 0) return -1;
    size_t copied = (size_t)size < buf_size ? (size_t)size : buf_size;
    memcpy(buf, descriptor.value, copied);
    return (int)copied;
}
#endif

#ifdef K5_ADD_HID_SEND_OUTPUT_REPORT
static int send_output_report(int fd, const unsigned char *data, size_t length) {
    int sent = ioctl(fd, HIDIOCSOUTPUT(length), data);
    return sent < 0 ? -1 : sent;
}

#ifndef K5_HIDAPI_0_13_DEVICE_OBJECT
/* A later hidapi's device object is not ours to read: the report goes to the
 * node hidapi opened, reached afresh by the path hidapi gives for it. */
static int send_output_report_by_path(hid_device *dev, const unsigned char *data, size_t length) {
    const struct hid_device_info *info = hid_get_device_info(dev);
    if (info == NULL || info->path == NULL) return -1;
    int fd = open(info->path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return -1;
    int sent = send_output_report(fd, data, length);
    close(fd);
    return sent;
}
#endif

K5_HIDAPI_EXPORT int hid_send_output_report(hid_device *dev, const unsigned char *data, size_t length) {
    if (dev == NULL || data == NULL || length == 0) return -1;
#ifdef K5_HIDAPI_0_13_DEVICE_OBJECT
    return send_output_report(device_fd(dev), data, length);
#else
    return send_output_report_by_path(dev, data, length);
#endif
}
#endif

/* The Windows-only extensions answer failure and touch nothing here. */
#ifdef K5_ADD_HID_WINAPI_GET_CONTAINER_ID
K5_HIDAPI_EXPORT int hid_winapi_get_container_id(hid_device *dev, struct hid_winapi_guid *container_id) {
    (void)dev;
    (void)container_id;
    return -1;
}
#endif

#ifdef K5_ADD_HID_WINAPI_SET_WRITE_TIMEOUT
K5_HIDAPI_EXPORT void hid_winapi_set_write_timeout(hid_device *dev, unsigned long timeout) {
    (void)dev;
    (void)timeout;
}
#endif

#ifdef K5_ADD_HID_WINAPI_DESCRIPTOR_RECONSTRUCT_PP_DATA
K5_HIDAPI_EXPORT int hid_winapi_descriptor_reconstruct_pp_data(void *hidp_preparsed_data,
                                                                          unsigned char *buf, size_t buf_size) {
    (void)hidp_preparsed_data;
    (void)buf;
    (void)buf_size;
    return -1;
}
#endif
