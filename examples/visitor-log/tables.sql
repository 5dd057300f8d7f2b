-- The visitor log: one record per visit.
CREATE TABLE Visitors (
  TORVANBH int IDENTITY(1,1),
  TORVANRQ datetime null default getdate(),
  Name nvarchar(50) null,
  Company nvarchar(50) null,
  Phone nvarchar(20) null,
  Host nvarchar(50) null
);
