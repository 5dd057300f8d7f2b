-- Seed rows of the demo application. torvan-apploader runs an INSERT only when it created the
-- statement's table in the same run (or with --reset), so re-running it keeps the data.

INSERT INTO Categories (Name) VALUES (N'全部类别');
INSERT INTO Categories (Name) VALUES (N'水果');
INSERT INTO Categories (Name) VALUES (N'蔬菜');
INSERT INTO Categories (Name) VALUES (N'饮品');
INSERT INTO Categories (Name) VALUES (N'零食');

INSERT INTO Products (Code, Name, Category, Price, Stock, Unit, Picture) VALUES (N'P001', N'红富士苹果', N'水果', 12.8, 120, N'斤', N'@SystemUrl/UIPicture/P001.svg');
INSERT INTO Products (Code, Name, Category, Price, Stock, Unit, Picture) VALUES (N'P002', N'海南香蕉', N'水果', 6.5, 86, N'斤', N'@SystemUrl/UIPicture/P002.svg');
INSERT INTO Products (Code, Name, Category, Price, Stock, Unit, Picture) VALUES (N'P003', N'阳光玫瑰葡萄', N'水果', 29.9, 40, N'盒', N'@SystemUrl/UIPicture/P003.svg');
INSERT INTO Products (Code, Name, Category, Price, Stock, Unit, Picture) VALUES (N'P004', N'有机西兰花', N'蔬菜', 8.8, 64, N'颗', N'@SystemUrl/UIPicture/P004.svg');
INSERT INTO Products (Code, Name, Category, Price, Stock, Unit, Picture) VALUES (N'P005', N'山东大葱', N'蔬菜', 3.2, 150, N'斤', N'@SystemUrl/UIPicture/P005.svg');
INSERT INTO Products (Code, Name, Category, Price, Stock, Unit, Picture) VALUES (N'P006', N'樱桃番茄', N'蔬菜', 9.9, 72, N'盒', N'@SystemUrl/UIPicture/P006.svg');
INSERT INTO Products (Code, Name, Category, Price, Stock, Unit, Picture) VALUES (N'P007', N'鲜榨橙汁', N'饮品', 15, 35, N'瓶', N'@SystemUrl/UIPicture/P007.svg');
INSERT INTO Products (Code, Name, Category, Price, Stock, Unit, Picture) VALUES (N'P008', N'西湖龙井', N'饮品', 168, 12, N'罐', N'@SystemUrl/UIPicture/P008.svg');
INSERT INTO Products (Code, Name, Category, Price, Stock, Unit, Picture) VALUES (N'P009', N'原味薯片', N'零食', 7.5, 200, N'袋', N'@SystemUrl/UIPicture/P009.svg');
INSERT INTO Products (Code, Name, Category, Price, Stock, Unit, Picture) VALUES (N'P010', N'每日坚果', N'零食', 39, 58, N'盒', N'@SystemUrl/UIPicture/P010.svg');

INSERT INTO Customers (Name, Phone, City, Note) VALUES (N'张伟', N'13800138001', N'北京', N'老客户');
INSERT INTO Customers (Name, Phone, City, Note) VALUES (N'王芳', N'13900139002', N'上海', N'');
INSERT INTO Customers (Name, Phone, City, Note) VALUES (N'李娜', N'13700137003', N'广州', N'喜欢水果');
INSERT INTO Customers (Name, Phone, City, Note) VALUES (N'刘洋', N'13600136004', N'深圳', N'');
INSERT INTO Customers (Name, Phone, City, Note) VALUES (N'陈静', N'13500135005', N'杭州', N'团购联系人');

INSERT INTO Orders (OrderNo, Customer, Product, Qty, Amount, Status) VALUES (N'SO20261201001', N'张伟', N'红富士苹果', 5, 64, N'已完成');
INSERT INTO Orders (OrderNo, Customer, Product, Qty, Amount, Status) VALUES (N'SO20261203002', N'王芳', N'西湖龙井', 1, 168, N'已完成');
INSERT INTO Orders (OrderNo, Customer, Product, Qty, Amount, Status) VALUES (N'SO20261208003', N'李娜', N'阳光玫瑰葡萄', 2, 59.8, N'配送中');
INSERT INTO Orders (OrderNo, Customer, Product, Qty, Amount, Status) VALUES (N'SO20261212004', N'刘洋', N'每日坚果', 3, 117, N'已付款');
INSERT INTO Orders (OrderNo, Customer, Product, Qty, Amount, Status) VALUES (N'SO20261215005', N'陈静', N'鲜榨橙汁', 12, 180, N'待付款');
INSERT INTO Orders (OrderNo, Customer, Product, Qty, Amount, Status) VALUES (N'SO20261218006', N'张伟', N'有机西兰花', 4, 35.2, N'已付款');
