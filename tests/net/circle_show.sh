# Sourced by the network scripts: writes the show they play to FILE. PPS position 2000 (20,000
# points/s), one picture of 300 lit points on a circle in three colours.
write_circle_show() {  # FILE
  {
    printf '%s\r\n' 2000 0 0 100 "0000000000 0" 1 1 1 1 0 360 1 1 1 1 1 1 1 1 1 ""
    awk 'BEGIN {
      for (k = 0; k < 300; ++k) {
        a = 2 * 3.14159265 * k / 300
        printf "%02X%02X%02X", (k < 100 ? 2 : k < 200 ? 4 : 8), 128 + 90 * cos(a), 128 + 90 * sin(a)
      }
      printf "\r\n"
    }'
  } > "$1"
}
