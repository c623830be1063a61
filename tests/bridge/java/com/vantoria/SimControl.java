package com.vantoria;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.UncheckedIOException;
import java.net.UnixDomainSocketAddress;
import java.nio.ByteBuffer;
import java.nio.channels.Channels;
import java.nio.channels.SocketChannel;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.HexFormat;
import java.util.List;

/**
 * The Java tests' client of k5sim's control socket ($K5SIM_CONTROL): one
 * request line per connection, its answer's data lines back. A refused
 * request throws IllegalStateException with the server's message.
 */
final class SimControl {
    /** A device of the emulated bay, as "list" and "add" give it. */
    record Device(int id, boolean isKey, String path) {}

    /** A path that names no device. */
    static final String NO_KEY = "/dev/hidraw9";

    private final UnixDomainSocketAddress address;

    SimControl() {
        String path = System.getenv("K5SIM_CONTROL");
        if (path == null) throw new IllegalStateException("K5SIM_CONTROL is not set: run inside k5sim");
        address = UnixDomainSocketAddress.of(path);
    }

    List<String> request(String line) {
        try (SocketChannel channel = SocketChannel.open(address)) {
            channel.write(ByteBuffer.wrap((line + "\n").getBytes(StandardCharsets.US_ASCII)));
            BufferedReader answer = new BufferedReader(
                    new InputStreamReader(Channels.newInputStream(channel), StandardCharsets.US_ASCII));
            String head = answer.readLine();
            if (head == null || !head.startsWith("ok ")) {
                throw new IllegalStateException("k5sim control: " + line + ": " + head);
            }
            List<String> lines = new ArrayList<>();
            for (int n = Integer.parseInt(head.substring(3)); n > 0; --n) lines.add(answer.readLine());
            return lines;
        } catch (IOException e) {
            throw new UncheckedIOException("k5sim control: " + line, e);
        }
    }

    /** The devices present, in the order of their ids. */
    List<Device> list() {
        List<Device> devices = new ArrayList<>();
        for (String line : request("list")) {
            String[] words = line.split(" "); // <id> <key|other> <vid> <pid> <devpath>
            devices.add(new Device(Integer.parseInt(words[0]), words[1].equals("key"), words[4]));
        }
        return devices;
    }

    Device addKey() {
        String[] words = request("add key").get(0).split(" "); // <id> <devpath>
        return new Device(Integer.parseInt(words[0]), true, words[1]);
    }

    /** A disk ("add drive" options: key=ID for a key's drive, name=sdX for its letter). */
    Device addDrive(String options) {
        String[] words = request("add drive " + options).get(0).split(" "); // <id> <devpath>
        return new Device(Integer.parseInt(words[0]), false, words[1]);
    }

    /** Bytes of a drive's own answer ("inquiry" or "mode-sense") from offset on, as hex pairs. */
    void setDriveField(int id, String field, int offset, String hex) {
        request("drive-set " + id + " " + field + " " + offset + " " + hex);
    }

    /** A region of a key's state, as its family names it. */
    byte[] region(int id, String name) {
        String hex = request("region " + id + " " + name).get(0);
        return hex.equals("-") ? new byte[0] : HexFormat.of().parseHex(hex);
    }

    void setRegion(int id, String name, int offset, byte... bytes) {
        request("region-set " + id + " " + name + " " + offset + " " + HexFormat.of().formatHex(bytes));
    }

    /** How many reports crossed between the host and the key so far. */
    int reports(int id) {
        return request("log " + id).size();
    }

    /** Exchanges on the key that another handle broke into. */
    long collisions(int id) {
        return Long.parseLong(request("collisions " + id).get(0));
    }

    void remove(int id) {
        request("remove " + id);
    }
}
