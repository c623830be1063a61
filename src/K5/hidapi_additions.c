/* The hidapi functions that the packaged hidapi does not carry yet, with the
 * behaviour hidapi gives them on Linux, so the library exports hidapi's whole
 * interface. */
#include <errno.h>
#include <linux/hidraw.h>
#include <stddef.h>
#include <string.h>
#include <sys/ioctl.h>

#include "hidapi.h"
#include "hidapi_additions.h"

/* The packaged hidapi's device object begins with the node's descriptor;
 * the library links exactly that archive, so this view stays true. */
struct hidraw_device_view {
    int device_handle;
};

static int device_fd(hid_device *dev) { return ((const struct hidraw_device_view *)dev)->device_handle; }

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

K5_HIDAPI_EXPORT int hid_send_output_report(hid_device *dev, const unsigned char *data, size_t length) {
    if (dev == NULL || data == NULL || length == 0) return -1;
    int sent = ioctl(device_fd(dev), HIDIOCSOUTPUT(length), data);
    return sent < 0 ? -1 : sent;
}

/* The Windows-only extensions answer failure and touch nothing here. */
K5_HIDAPI_EXPORT int hid_winapi_get_container_id(hid_device *dev, struct hid_winapi_guid *container_id) {
    (void)dev;
    (void)container_id;
    return -1;
}

K5_HIDAPI_EXPORT void hid_winapi_set_write_timeout(hid_device *dev, unsigned long timeout) {
    (void)dev;
    (void)timeout;
}

K5_HIDAPI_EXPORT int hid_winapi_descriptor_reconstruct_pp_data(void *hidp_preparsed_data,
                                                                          unsigned char *buf, size_t buf_size) {
    (void)hidp_preparsed_data;
    (void)buf;
    (void)buf_size;
    return -1;
}
