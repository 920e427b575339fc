import os, time, tty
fd = os.open('/tmp/csim/link', os.O_RDWR|os.O_NOCTTY|os.O_NONBLOCK)
tty.setraw(fd)
os.write(fd, b'ATE1\r'); time.sleep(0.1); os.close(fd)
time.sleep(1.0)  # closed side: ta-sim must stay idle
fd = os.open('/tmp/csim/link', os.O_RDWR|os.O_NOCTTY|os.O_NONBLOCK)
os.write(fd, b'ATUPG\rY\r'); time.sleep(0.3)
print(os.read(fd, 4096))
data = open('/work/main/build-c/tests/samples/fw-small.s37','rb').read().split(b'\r\n')[:-1]
try:
    for i,l in enumerate(data):
        os.write(fd, l); time.sleep(0.05)
    print('all written?', i)
except OSError as e:
    print('write failed at line', i, e)
try:
    print('read', os.read(fd, 100))
except OSError as e:
    print('read failed', e)
