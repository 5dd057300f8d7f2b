#pragma once
// The location commands of scripts: the browser's position, conversion to the map service's
// coordinates, distances to one point or the nearest / farthest of a list, and points drawn on
// the map page. Bound into the command table by BindLocationCommands.
//
// Position registers (share values): 11 and 12 longitude and latitude of the last position (raw,
// or converted by GetBaiDuPoint), 13 and 14 the same converted to the map service's system, 6 the
// formatted address, 7 to 10 province, city, district and street. The browser's answer to
// GetGPSData arrives as the main page's location events, which fill them.

#include <string>
#include <string_view>
#include <vector>

#include "logic/command_table.h"
#include "logic/run.h"

namespace torvan::integration {

inline constexpr std::string_view kGpsWaitText = "正在获取位置信息请稍候...";
inline constexpr std::string_view kGeolocationRequest =
    "navigator.geolocation.getCurrentPosition(successCallback, errorCallback,options);";
inline constexpr std::string_view kBadCoordinates = "经纬度有错误";
inline constexpr std::string_view kNoDistanceTarget = "没有找到数据存放控件";
inline constexpr std::string_view kNoPointList = "没有找到经纬度位置容器";
inline constexpr std::string_view kWrongPointList = "存放经纬度信息的容器错误";
inline constexpr std::string_view kBadMainPoint = "主经纬度有错误";
inline constexpr std::string_view kNoMapFrame = "没有找到地图存放控件，错误";
inline constexpr std::string_view kWrongMapFrame = "地图存放控件类型错误";
inline constexpr std::string_view kNoMapList = "没有找到地图数据存放控件 错误";

// Command: GetGPSData(waitText;addressFlag;addressType;nextControl)
// Arguments: waitText - text of the wait box (empty: "正在获取位置信息请稍候...");
//            addressFlag - "1" also looks the address up; addressType - "0" the position as GPS
//            coordinates, "1" as the map service's; nextControl - control whose script runs when
//            the answer has arrived, found or not (none substituted)
// Effect: shows the wait box and asks the browser for the device's position; the answer fills
//         share values 11 to 14 (6 to 10 with the address), closes the box and runs nextControl.
void Cmd_GetGPSData(logic::Run& run, std::string_view text);

// Command: GetBaiDuPoint(longitude;latitude)
// Arguments: longitude, latitude - GPS coordinates (substituted; default @ShareValue[11] and
//            @ShareValue[12])
// Effect: converts them through the map web service into share values 11 and 12.
void Cmd_GetBaiDuPoint(logic::Run& run, std::string_view text);

// Command: BaiDuMark(frame;list;;;;separator;draw)
// Arguments: frame - a kind-20 frame; list - list box or memo, one point a line: longitude,
//            latitude and text cut by the separator; separator - item separator (default ",");
//            draw - "0" draws (none substituted; arguments 3 to 5 are not used)
// Effect: shows in the frame the map template AllUserPath/BaiDuMapPoint.txt of the public files
//         folder with every point, centred on the first one.
void Cmd_BaiDuMark(logic::Run& run, std::string_view text);

// Command: ExecTwoPointDistance(longitude1;latitude1;longitude2;latitude2;target)
// Arguments: the coordinates in degrees (substituted; point 1 defaults to @ShareValue[11] and
//            @ShareValue[12], the last position); target - control receiving the distance
// Effect: writes the great-circle distance in metres, to four decimals, into the target.
void Cmd_ExecTwoPointDistance(logic::Run& run, std::string_view text);

// Command: ExecAllPointDistance(longitude;latitude;list;separator;longitudeItem;latitudeItem;
//          nameItem;nameTarget;distanceTarget;choice)
// Arguments: longitude, latitude - the main point (substituted; default @ShareValue[11] and
//            @ShareValue[12]); list - list box or memo of points; separator - item separator
//            (default ","); longitudeItem, latitudeItem, nameItem - item positions (default 1,
//            2, 3); nameTarget, distanceTarget - controls receiving the chosen point's name and
//            distance; choice - "1" nearest, "0" farthest
// Effect: finds the nearest or farthest point of the list (ties keep the earlier line; lines
//         without numbers are skipped) and writes its name and distance (-1 when none).
void Cmd_ExecAllPointDistance(logic::Run& run, std::string_view text);

// The point ExecAllPointDistance chooses among `lines`, measured from (lng, lat).
struct ChosenPoint {
  double distance = -1;
  std::string name;
};
ChosenPoint ChoosePoint(double lng, double lat, const std::vector<std::string>& lines,
                        std::string_view separator, int lngItem, int latItem, int nameItem,
                        std::string_view choice);

// Binds the five location commands into a command table.
void BindLocationCommands(logic::CommandTable& table);

}  // namespace torvan::integration
